/*
 * Switches the variant to a list, allowing type change only for the switch, then adds each missing
 * child as an empty list of the same run type.
 */
#include "jp2/metadata_document_variant.h"

#include "base/run_type.h"
#include "base/variant.h"

void KV_PrepareMetadataDocumentVariant(CKvVariant& value) {
  if (value.FindItem(L"vMetadata") != nullptr && value.FindItem(L"vUnknownData") != nullptr) return;
  const CKvRunType list("CKvListVariant");
  if (value.GetRunType() != list) {
    const bool previous = value.EnableTypeChange(true);
    value.SetRunType(list);
    value.EnableTypeChange(previous);
  }
  for (const wchar_t* name : {L"vMetadata", L"vUnknownData"})
    if (value.FindItem(name) == nullptr) value.AddItem(CKvVariant(list, name));
}
