#pragma once

// The free texts of an image as the information dialog shows them: fields
// the file leaves unset ("%EMPTY%") take a default template, and every text
// is then translated: registered placeholders such as "%OBJECTIVE%" or
// "%ALL_METADATA%" are replaced by text made from the picture metadata and
// the experiment. Text from the file is only ever searched for placeholders
// and copied; it is never used as a format.
//
// The information dialog derives from this class, so the operations are its
// own; tests use the class alone.

#include <array>
#include <cstdint>

#include "base/kv_string.h"
#include "metadata/image_text_info.h"

struct SKvExperiment;
struct SKvPictureMetadata;

// One registered placeholder.
struct SKvInfoSymbol {
  int32_t m_ID = 0;          // selects the expansion
  CKvStringW m_TextID;       // the placeholder searched for, e.g. "%OBJECTIVE%"
  CKvStringW m_Description;  // a short description
  uint32_t m_Flags = 0;      // stored with the symbol, read by nothing
};

// The marker of a text-info field that takes its default template.
inline constexpr const wchar_t* kTextInfoEmpty = L"%EMPTY%";

class NDTextInfoTranslator {
 public:
  static constexpr uint32_t kMaxInfoSymbols = 17;

  // Registers the symbols and sets the default templates.
  NDTextInfoTranslator();
  NDTextInfoTranslator(const NDTextInfoTranslator&) = delete;
  NDTextInfoTranslator& operator=(const NDTextInfoTranslator&) = delete;
  virtual ~NDTextInfoTranslator();

  void RegisterInfoSymbols();
  // A registration past kMaxInfoSymbols prints "\nFailure!" and is dropped.
  void RegisterInfoSymbol(int32_t id, const wchar_t* text, const wchar_t* description,
                          uint32_t flags);
  void UnregisterInfoSymbols();
  // The first symbol of that identifier, or null.
  const SKvInfoSymbol* GetInfoSymbol(int32_t id) const;
  uint32_t infoSymbolCount() const { return m_uiInfoSymbolCount; }

  // *destination = the template with every placeholder expanded; its
  // previous content is what "%KEEP_INFO%" expands to. A null metadata
  // record reads as one with nothing set; a null experiment leaves out the
  // experiment's part of the metadata report.
  void TranslateTextInfo(CKvStringW* destination, const wchar_t* textTemplate,
                         const SKvPictureMetadata* metadata, const SKvExperiment* experiment) const;
  // Each field of destination from the same field of source (may be the
  // same record).
  void TranslateImageTextInfo(SKvImageTextInfo* destination, const SKvImageTextInfo* source,
                              const SKvPictureMetadata* metadata,
                              const SKvExperiment* experiment) const;
  // out = the translation of info whose "%EMPTY%" fields take the defaults
  // (of the defaults alone with defaultsOnly).
  void AddDefaultsToTextInfo(SKvImageTextInfo* out, const SKvImageTextInfo* info,
                             const SKvImageTextInfo* defaults, bool defaultsOnly,
                             const SKvPictureMetadata* metadata,
                             const SKvExperiment* experiment) const;
  // Takes into stored the fields of edited that differ from what stored
  // shows; unchanged fields keep their templates.
  void UpdateImageTextInfo(SKvImageTextInfo* stored, const SKvImageTextInfo* edited,
                           const SKvImageTextInfo* defaults, const SKvPictureMetadata* metadata,
                           const SKvExperiment* experiment) const;
  // Every destination field whose source field is not empty becomes "%EMPTY%".
  static void ClearImageTextInfo(SKvImageTextInfo* destination, const SKvImageTextInfo* source);
  static void ClearImageTextInfoInit(SKvImageTextInfo* destination);

  SKvImageTextInfo& defaultTextInfo() { return m_sDefaultTextInfo; }

 protected:
  SKvImageTextInfo m_sDefaultTextInfo;
  uint32_t m_uiInfoSymbolCount = 0;
  std::array<SKvInfoSymbol, kMaxInfoSymbols> m_psInfoSymbols;

 private:
  CKvStringW Expand(int32_t id, const CKvStringW& previous, const SKvPictureMetadata& metadata,
                    const SKvExperiment* experiment) const;
};
