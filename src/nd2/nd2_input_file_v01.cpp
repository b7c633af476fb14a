/*
 * Gives the version 1 shell its constructor, which copies the container and borrows the format.
 * Every read operation ignores its arguments and returns KV_ERR_INVALID_DATA, so a subclass must
 * override each one it supports.
 */
#include "nd2/nd2_input_file_v01.h"

#include "base/result_codes.h"

// m_uiSequenceCount and m_iCompression keep their defaults of 0 and -1, since nothing here sets
// them.
CKvND2InputFile_V01::CKvND2InputFile_V01(const CKvFileChunker& container, IKvImageFormat* format)
    : m_fileChunker(container), m_pFormat(format) {}

int CKvND2InputFile_V01::GetImage(uint32_t, void*) {
  return KV_ERR_INVALID_DATA;
}

int CKvND2InputFile_V01::GetImageAttributes(SKvImageAttributes*) {
  return KV_ERR_INVALID_DATA;
}

int CKvND2InputFile_V01::GetExperiment(SKvExperiment*) {
  return KV_ERR_INVALID_DATA;
}

int CKvND2InputFile_V01::GetPictureMetadata(uint32_t, SKvPictureMetadata*) {
  return KV_ERR_INVALID_DATA;
}

int CKvND2InputFile_V01::GetCustomData(const wchar_t*, CKvByteArray*) {
  return KV_ERR_INVALID_DATA;
}

int CKvND2InputFile_V01::GetCustomDataSeq(const wchar_t*, uint32_t, CKvByteArray*) {
  return KV_ERR_INVALID_DATA;
}

int CKvND2InputFile_V01::GetImageToBuffer(uint32_t, uint32_t, void*, uint32_t, uint32_t) {
  return KV_ERR_INVALID_DATA;
}
