// Acquisition time and stage position of a frame of a reading handle.

#include <vector>

#include "base/result_codes.h"
#include "metadata/experiment.h"
#include "metadata/experiment_navigation.h"
#include "metadata/picture_metadata.h"
#include "metadata/zstack_geometry.h"
#include "nd2/image_file.h"
#include "nd2/little_endian.h"
#include "sdk/file_handle.h"

namespace {

// x and y of item `item` of an XY-positions level. With a validity array the
// item counts only enabled positions; an item without a position leaves x
// and y as they are.
void ApplyXYLevel(const SKvExperiment& level, uint32_t item, double* x, double* y) {
  const SKvExpXYPosLoop& xy = level.uLoopPars.sXYPosLoop;
  uint32_t position = item;
  if (level.pItemValid != nullptr) {
    uint32_t seen = 0;
    for (position = 0; position < xy.uiCount; ++position)
      if (level.pItemValid[position] && seen++ == item) break;
  }
  if (position >= xy.uiCount) return;
  if (xy.dPosX != nullptr) *x = xy.dPosX[position];
  if (xy.dPosY != nullptr) *y = xy.dPosY[position];
}

// z of item `item` of a Z-stack level: the reference position moved by the
// first frame's Z (relative to home unless absolute) and item steps, in the
// direction the stack type and inversion give.
double ZOfLevel(const SKvExperiment& level, uint32_t item) {
  const SKvExpZStackLoop& stack = level.uLoopPars.sZStackLoop;
  double step = stack.dZStep;
  if (!(step > 0.0)) {
    step = 0.0;
    KV_ExpGetZStep(&level, &step);
  }
  double first = KV_ExpZStackGetFirstZ(&stack, 0.0);
  if (!stack.bAbsolute) first -= stack.dZHome;
  const double t = item * step;
  const double z = stack.dReferencePosition;
  if (stack.iType <= 3) return stack.bZInverted ? z - (first - t) : z + (first + t);
  return stack.bZInverted ? z - (first + t) : z + (first - t);
}

}  // namespace

int ValidateAcqTimes(CKvByteArray* times) {
  if (times == nullptr || times->GetSize() < 8) return KV_ERR_INVALID_DATA;
  auto* bytes = static_cast<uint8_t*>(times->GetBuffer(0));
  const uint64_t count = times->GetSize() / 8;
  bool ordered = true;
  for (uint64_t i = 1; i < count && ordered; ++i)
    ordered =
        !(kv::detail::LoadLEDouble(bytes + 8 * i) < kv::detail::LoadLEDouble(bytes + 8 * (i - 1)));
  if (!ordered)
    for (uint64_t i = 0; i < count; ++i) kv::detail::StoreLEDouble(bytes + 8 * i, i * 100.0);
  return KV_OK;
}

int CKvFileHandle::GetAcqTime(uint32_t seq, double* time) {
  if ((uint64_t{seq} + 1) * 8 <= m_aAcqTimes.GetSize()) {
    const auto* bytes = static_cast<const uint8_t*>(m_aAcqTimes.GetData());
    if (time != nullptr) *time = kv::detail::LoadLEDouble(bytes + uint64_t{seq} * 8);
    return KV_OK;
  }
  if (m_pInputFile == nullptr) return KV_ERR_NOT_PRESENT;
  // The reader's own record answers: the whole record (every plane and
  // spectrum) is not copied for one number, frame after frame.
  double value = 0.0;
  const int rc = KV_GetSequenceAcqTime(m_pInputFile, seq, &value);
  if (rc == KV_OK && time != nullptr) *time = value;
  return rc;
}

int CKvFileHandle::GetStagePosition(uint32_t seq, double* x, double* y, double* z) const {
  if (x == nullptr || y == nullptr || z == nullptr) return KV_ERR_ARGUMENT;
  if (m_pExperiment == nullptr) return KV_ERR_NOT_PRESENT;
  uint32_t levels = 0;
  KV_ExpGetLoopIndexes(m_pExperiment, seq, nullptr, &levels);
  if (levels == 0) return KV_ERR_NOT_PRESENT;
  std::vector<uint32_t> items(levels, 0);
  const int rc = KV_ExpGetLoopIndexes(m_pExperiment, seq, items.data(), &levels);
  *x = *y = *z = 0.0;
  if (rc != KV_OK) return rc;
  const SKvExperiment* level = m_pExperiment;
  for (uint32_t k = 0; level != nullptr && k < levels && k < items.size(); ++k) {
    if (level->eType == KV_EXP_XY_POS) ApplyXYLevel(*level, items[k], x, y);
    if (level->eType == KV_EXP_ZSTACK) *z = ZOfLevel(*level, items[k]);
    level = KV_ExpNextLevel(level, items[k]);
  }
  return KV_OK;
}
