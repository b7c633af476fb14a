/*
 * Writes ND-style files through the library's own box writers. A JP2 target first lays down the
 * header and the code-streams. Separate XML and UUID streams then append their boxes to the same
 * path, and every step records its entries in one box map. WriteNdFile supplies a private map when
 * the caller gives none and clears it afterwards.
 */
#include "support/jp2_nd_file_builder.h"

#include "base/result_codes.h"
#include "jp2/box_map.h"
#include "jp2/box_map_file.h"
#include "jp2/jp2_box_streams.h"
#include "jp2/jp2_source.h"
#include "support/chunk_file_builder.h"
#include "support/j2k_test_streams.h"

namespace kvtest {

Bytes EncodeCodestream(int32_t width, int32_t height, int32_t components, int32_t precision,
                       const void* samples) {
  siz_params siz;
  siz.components = components;
  // set_dims takes the height first, then the width.
  siz.set_dims({height, width});
  siz.precision = {precision};
  VectorTarget target;
  // An encoder failure yields empty bytes rather than a result code.
  if (EncodePlane(siz, samples, target) != KV_OK) return {};
  return target.bytes;
}

namespace {

int WriteNdBoxes(const std::wstring& path, const NdFileSpec& spec, SKvBoxMap* map) {
  {
    jp2_target target;
    if (!target.open(path.c_str(), map)) return KV_ERR_FAIL;
    siz_params siz;
    siz.components = spec.components;
    siz.set_dims({spec.height, spec.width});
    siz.precision = {spec.precision};
    if (!siz.finalize_all()) return KV_ERR_ARGUMENT;
    target.access_dimensions().init(&siz, true);
    target.access_colour().init(spec.components >= 3 ? JP2_sRGB_SPACE : JP2_sLUM_SPACE);
    for (size_t i = 0; i < spec.codestreams.size(); ++i) {
      // The first code-stream goes into the box that open started; each later one needs next
      // first.
      if (i > 0) target.next();
      const Bytes& c = spec.codestreams[i];
      if (!target.write(c.data(), int32_t(c.size()))) return KV_ERR_FAIL;
    }
    if (!target.close()) return KV_ERR_FAIL;
  }
  jp2_xml_stream xml;
  for (const auto& [sub_type, text] : spec.xml) {
    // The first entry creates the stream; each later entry starts a new box in the same stream.
    if (xml.exists())
      xml.next(j2_xml_box, sub_type);
    else
      xml.create(path.c_str(), map, j2_xml_box, sub_type);
    if (xml.put_data(text.data(), uint32_t(text.size())) != int32_t(text.size()))
      return KV_ERR_FAIL;
  }
  if (!xml.close()) return KV_ERR_FAIL;
  jp2_uuid_stream uuid;
  for (const NdFileSpec::Uuid& u : spec.uuids) {
    if (uuid.exists())
      uuid.next(j2_uuid_box, u.sub_type);
    else
      uuid.create(path.c_str(), map, j2_uuid_box, u.sub_type);
    if (uuid.put_data(u.uuid, u.payload.data(), uint32_t(u.payload.size())) !=
        int32_t(u.payload.size()))
      return KV_ERR_FAIL;
  }
  if (spec.with_map) return KV_WriteBoxMapBox(uuid, path.c_str(), map);
  return uuid.close() ? KV_OK : KV_ERR_FAIL;
}

}  // namespace

int WriteNdFile(const std::string& path, const NdFileSpec& spec, SKvBoxMap* map) {
  SKvBoxMap own{nullptr, 0, 0, false};
  // The private map is cleared even when the caller supplied its own, so a caller's map is always
  // left to its owner.
  const int result = WriteNdBoxes(Wide(path), spec, map != nullptr ? map : &own);
  KV_BoxMapClear(&own);
  return result;
}

}  // namespace kvtest
