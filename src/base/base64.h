#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// Three bytes or four Base64 values handed between the group operations;
// count is how many of them the group holds.
struct Base64Group {
  uint8_t values[4];
  uint8_t count;
};

// Base64 (RFC 4648 alphabet, '=' padding, no line breaks) for the text form
// of byte-array values. Encode or decode, then read the result from the
// coder; the pointers stay valid until the next operation on the coder.
//
// Sizes are computed in size_t. Results are reported with 32-bit lengths, so
// an operation whose result would not fit one fails (returns false) and
// leaves an empty result. Decoding ignores white space and control
// characters 7..13; padding may end every group of four characters
// (concatenated encodings decode as a whole), but padding anywhere else in a
// group is refused.
class Base64Coder {
 public:
  Base64Coder() = default;
  virtual ~Base64Coder() = default;
  Base64Coder(const Base64Coder&) = delete;
  Base64Coder& operator=(const Base64Coder&) = delete;

  virtual bool EncodeBytes(const uint8_t* data, size_t size);
  virtual bool DecodeText(const char* text, size_t length);
  virtual bool DecodeText(const wchar_t* text);
  // *length (when not null) gets the number of bytes or characters.
  virtual const uint8_t* GetDecodedData(uint32_t* length) const;
  virtual const char* GetEncodedText(uint32_t* length) const;

  // Buffers grow in steps of 4096 bytes and are zero-filled with length 0.
  virtual bool ReserveEncoded(size_t size);
  virtual bool ReserveDecoded(size_t size);
  // Loads text without the skipped characters (wide text by the low 8 bits of
  // each character), or bytes.
  virtual bool LoadEncoded(const char* text, size_t length);
  virtual bool LoadEncoded(const wchar_t* text, size_t length);
  virtual bool LoadDecoded(const uint8_t* data, size_t size);
  virtual bool DecodeChars(const char* text, size_t length);
  virtual bool DecodeChars(const wchar_t* text, size_t length);

  virtual void EncodeGroup(const Base64Group* group, char* out);
  virtual uint32_t DecodeGroup(const Base64Group* group, uint8_t* out);
  virtual void SplitGroup(uint8_t out[4], const uint8_t in[3]);
  virtual void JoinGroup(uint8_t out[3], const uint8_t in[4]);
  virtual bool IsSkippedChar(uint8_t c);

 protected:
  std::unique_ptr<uint8_t[]> m_pDecoded;
  std::unique_ptr<char[]> m_pEncoded;
  size_t m_uiDecodedAlloc = 0;
  size_t m_uiEncodedAlloc = 0;
  size_t m_uiDecodedLength = 0;
  size_t m_uiEncodedLength = 0;

 private:
  template <typename T>
  bool Load(const T* text, size_t length);
  bool DecodeLoaded();
};
