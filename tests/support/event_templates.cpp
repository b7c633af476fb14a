/*
 * Registers two record templates built as lists of named fields, where each value gives the
 * field's type and default; pStimulation and pFirstEvent start as empty list variants.
 */
#include "support/event_templates.h"

#include "base/variant.h"

namespace kvtest {

void RegisterEventTemplates() {
  const CKvVariant event = CKvVariant::MakeList(
      L"RKvExperimentEvent", CKvVariant(0.0, L"dTime"), CKvVariant(kv_uint32{0}, L"eMeaning"),
      CKvVariant(CKvStringW(), L"wsDescription"), CKvVariant(CKvStringW(), L"wsData"),
      CKvVariant(kv_uint32{0}, L"uiID"), CKvVariant(CKvListVariant(), L"pStimulation"));
  CKvVariant::RegisterRunType(event);
  const CKvVariant record =
      CKvVariant::MakeList(L"RKvExperimentRecord", CKvVariant(CKvStringW(), L"wsNotes"),
                           CKvVariant(CKvListVariant(), L"pFirstEvent"));
  CKvVariant::RegisterRunType(record);
}

}  // namespace kvtest
