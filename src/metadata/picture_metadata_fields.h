#pragma once

// The double fields of the frame metadata in the order both stored forms
// list them, grouped by where they stand among the other fields.

#include "metadata/picture_metadata.h"

namespace kv::detail {

struct PictureDoubleField {
  const wchar_t* name;
  double SKvPictureMetadata::*field;
};

inline constexpr PictureDoubleField kPictureTimeAndStage[] = {
    {L"dTimeMSec", &SKvPictureMetadata::dTimeMSec},
    {L"dTimeAbsolute", &SKvPictureMetadata::dTimeAbsolute},
    {L"dXPos", &SKvPictureMetadata::dXPos},
    {L"dYPos", &SKvPictureMetadata::dYPos}};
inline constexpr PictureDoubleField kPictureCalibration[] = {
    {L"dTemperK", &SKvPictureMetadata::dTemperK},
    {L"dCalibration", &SKvPictureMetadata::dCalibration},
    {L"dAspect", &SKvPictureMetadata::dAspect}};
inline constexpr PictureDoubleField kPictureObjective[] = {
    {L"dObjectiveMag", &SKvPictureMetadata::dObjectiveMag},
    {L"dObjectiveNA", &SKvPictureMetadata::dObjectiveNA},
    {L"dRefractIndex1", &SKvPictureMetadata::dRefractIndex1},
    {L"dRefractIndex2", &SKvPictureMetadata::dRefractIndex2},
    {L"dZoom", &SKvPictureMetadata::dZoom},
    {L"dProjectiveMag", &SKvPictureMetadata::dProjectiveMag}};
// The stage matrix is listed 11, 12, 21, 22 (row by row).
inline constexpr PictureDoubleField kPictureAxes[] = {
    {L"dTimeAxisCalibration", &SKvPictureMetadata::dTimeAxisCalibration},
    {L"dZAxisCalibration", &SKvPictureMetadata::dZAxisCalibration},
    {L"dStgLgCT11", &SKvPictureMetadata::dStgLgCT11},
    {L"dStgLgCT12", &SKvPictureMetadata::dStgLgCT12},
    {L"dStgLgCT21", &SKvPictureMetadata::dStgLgCT21},
    {L"dStgLgCT22", &SKvPictureMetadata::dStgLgCT22}};

}  // namespace kv::detail
