#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "base/kv_string.h"
#include "metadata/custom_data_file.h"

class CKvRangeMask;
class CKvVariant;

// The custom tags of one image file: named values recorded beside the images
// (device readings per frame, acquisition parameters, the user's own values).
// Each tag holds one value (a scalar tag) or one value per frame (a vector
// tag, size = element count, never 0) of one type. Tags are kept in
// identifier order; identifiers beginning with "Camera_" are counted.
class CKvCustomData {
 public:
  // Tag type codes.
  enum : uint32_t { TYPE_STRING = 1, TYPE_INT = 2, TYPE_DOUBLE = 3 };

  // The common interface of the tag classes. This base answers every
  // value operation with its "not supported" result (-9, 0, 0.0); the typed
  // classes below override the ones that fit their value.
  class CKvCustomTag {
   public:
    CKvCustomTag() = default;
    virtual ~CKvCustomTag() = default;

    virtual uint32_t GetType() const { return 0; }
    virtual uint32_t GetSize() const { return 0; }
    virtual int SetSize(uint32_t count);
    virtual int GetDescription(CKvStringW& out) const;
    virtual int GetUnit(CKvStringW& out) const;
    virtual int SetDescription(const wchar_t* description);
    virtual int SetUnit(const wchar_t* unit);
    virtual int GetStringAt(uint32_t index, CKvStringW& out) const;
    virtual int32_t GetIntAt(uint32_t index) const;
    virtual double GetDoubleAt(uint32_t index) const;
    virtual int GetString(CKvStringW& out) const;
    virtual int32_t GetInt() const;
    virtual double GetDouble() const;
    virtual int SetStringAt(uint32_t index, const wchar_t* value);
    virtual int SetIntAt(uint32_t index, int32_t value);
    virtual int SetDoubleAt(uint32_t index, double value);
    virtual int SetString(const wchar_t* value);
    virtual int SetInt(int32_t value);
    virtual int SetDouble(double value);
    // A new tag of the same class, description, unit and value; null when
    // memory runs out.
    virtual CKvCustomTag* Clone() const;

   protected:
    CKvCustomTag(const CKvCustomTag&) = default;
    CKvCustomTag& operator=(const CKvCustomTag&) = default;

    CKvStringW m_sDescription;
    CKvStringW m_sUnit;
  };

  // The six typed tags (custom_tags.h).
  template <class T>
  class CKvScalarTag;
  template <class T>
  class CKvVectorTag;
  using CKvStringTag = CKvScalarTag<CKvStringW>;
  using CKvStringVectorTag = CKvVectorTag<CKvStringW>;
  using CKvIntTag = CKvScalarTag<int32_t>;
  using CKvIntVectorTag = CKvVectorTag<int32_t>;
  using CKvDoubleTag = CKvScalarTag<double>;
  using CKvDoubleVectorTag = CKvVectorTag<double>;

  CKvCustomData() = default;
  // Every tag cloned under the same identifier.
  CKvCustomData(const CKvCustomData& other);
  CKvCustomData& operator=(const CKvCustomData&) = delete;
  ~CKvCustomData() = default;

  int RemoveAll();

  // Adding: a tag of the identifier with the same type and vector-ness stays
  // with its values and only gets the description and unit given (null keeps
  // them); any other tag of the identifier is replaced by a new one. 0; -4 for
  // a null identifier, -3 out of memory.
  int AddStringTag(const wchar_t* id, const wchar_t* description, const wchar_t* unit, bool vector);
  int AddIntTag(const wchar_t* id, const wchar_t* description, const wchar_t* unit, bool vector);
  int AddDoubleTag(const wchar_t* id, const wchar_t* description, const wchar_t* unit, bool vector);
  // The adder of the type code; -9 for other types.
  int AddTag(uint32_t type, const CKvStringW& id, const CKvStringW& description,
             const CKvStringW& unit, bool vector);

  // Queries; -9 when the identifier (or index) is not held.
  uint32_t GetCount() const { return static_cast<uint32_t>(m_tags.size()); }
  bool HasCameraTags() const { return m_iCameraCount > 0; }
  int HasTag(const wchar_t* id) const;
  uint32_t GetTagSize(const wchar_t* id) const;
  int GetTagInfo(const wchar_t* id, uint32_t* type, CKvStringW* description, CKvStringW* unit,
                 bool* vector) const;
  int GetTagInfoByIndex(uint32_t index, uint32_t* type, CKvStringW* id, CKvStringW* description,
                        CKvStringW* unit, bool* vector) const;

  // Values by identifier: the tag's own operation does the work (its base
  // result for a wrong type, 0 or 0.0 past the end). Getters: 0, or -9 for an
  // identifier not held or a null output.
  int GetDouble(const wchar_t* id, double* out) const;
  int GetInt(const wchar_t* id, int32_t* out) const;
  int GetString(const wchar_t* id, CKvStringW* out) const;
  int GetDoubleAt(const wchar_t* id, uint32_t index, double* out) const;
  int GetIntAt(const wchar_t* id, uint32_t index, int32_t* out) const;
  int GetStringAt(const wchar_t* id, uint32_t index, CKvStringW* out) const;
  int GetValue(const wchar_t* id, uint32_t index, uint32_t type, CKvStringW* s, int32_t* i,
               double* d) const;
  // Setters: 0 when the tag is held (whatever its operation answers), -13 when
  // not.
  int SetDouble(const wchar_t* id, double value);
  int SetInt(const wchar_t* id, int32_t value);
  int SetString(const wchar_t* id, const wchar_t* value);
  int SetDoubleAt(const wchar_t* id, uint32_t index, double value);
  int SetIntAt(const wchar_t* id, uint32_t index, int32_t value);
  int SetStringAt(const wchar_t* id, uint32_t index, const wchar_t* value);
  int SetValue(const wchar_t* id, uint32_t index, uint32_t type, const wchar_t* s, int32_t i,
               double d);

  // Removing: 0, -13 when not held. RemoveTagEntry leaves the camera counter.
  int RemoveTag(const wchar_t* id);
  int RemoveTagEntry(const wchar_t* id);
  // Cuts every vector longer than count to count elements.
  int TruncateVectors(uint32_t count);
  // Appends other's values to the vectors of the same identifiers (made
  // when missing). -9 for null.
  int Append(const CKvCustomData* other);
  // Copies the elements first, first + step, ... last of the range's
  // progression of every vector (a scalar's value) into destination.
  int CopySubset(CKvCustomData& destination, const CKvRangeMask& range) const;

  // --- stored form (custom_data_stored.cpp) ---
  // Bytes per element of the vector blocks: 1024, 4, 8; 0 for other types.
  static uint32_t GetElementSize(uint32_t type);
  // The description variant "CustomTagDescription_v1.0".
  int WriteDescription(CKvVariant& out) const;
  // Adds the described tags with default values. -9 when the variant holds
  // nothing or has another name.
  int ReadDescription(const CKvVariant& description);
  // Stores the description as "CustomDataV2_0" and one block per tag under
  // its identifier; count (0: the longest vector) is the number of vector
  // elements written, the rest are zero bytes. 0, -4 for a null file, or the
  // first failing code of the file.
  template <class OutputFile>
  int Save(OutputFile* file, uint32_t count) const;
  // Reads the description and, with loadValues, every described tag's
  // block. The file's code when it has no description (set unchanged); else
  // the first failing result (a block the file does not have, or -9 for a
  // damaged description), the other tags still being read.
  template <class InputFile>
  int Load(InputFile* file, bool loadValues);

  // Largest element count taken from a stored description; larger counts
  // are cut to it.
  static constexpr uint32_t kMaxStoredElements = 1u << 24;

 private:
  using TagMap = std::map<CKvStringW, std::unique_ptr<CKvCustomTag>>;

  CKvCustomTag* Find(const wchar_t* id) const;
  template <class T>
  int AddTypedTag(const wchar_t* id, const wchar_t* description, const wchar_t* unit, bool vector);
  void EraseTag(TagMap::iterator it, bool countCamera);
  int AppendFrom(const CKvCustomData& other);
  // AddTag, then a vector grown to size elements; the tag, or null with *rc
  // the failure.
  CKvCustomTag* AddSized(uint32_t type, const CKvStringW& id, const CKvStringW& description,
                         const CKvStringW& unit, uint32_t size, int* rc);
  int SaveTo(kv::detail::CustomDataSink& sink, uint32_t count) const;
  int LoadFrom(kv::detail::CustomDataSource& source, bool loadValues);

  TagMap m_tags;
  int32_t m_iCameraCount = 0;
};

template <class OutputFile>
int CKvCustomData::Save(OutputFile* file, uint32_t count) const {
  if (!file) return -4;
  kv::detail::CustomDataSinkOf<OutputFile> sink(*file);
  return SaveTo(sink, count);
}

template <class InputFile>
int CKvCustomData::Load(InputFile* file, bool loadValues) {
  if (!file) return -4;
  kv::detail::CustomDataSourceOf<InputFile> source(*file);
  return LoadFrom(source, loadValues);
}
