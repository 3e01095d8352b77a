// Saved records of the system screens.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvik {

inline constexpr int kChoiceSlots = 10;
inline constexpr int kChoiceLabelSize = 255;  // 254 characters and the terminator

#pragma pack(push, 1)

// One choice of the selection screen, as commands 70 and 71 store it. The
// nineteen layout values are split around the two labels; the first fourteen
// are NormalPlane .. HighHeight, the last five LabelFont .. Label2DY.
struct ChoiceSlot {
  std::uint16_t head[14];
  char label1[kChoiceLabelSize];  // drawn on the normal look
  char label2[kChoiceLabelSize];  // drawn on the highlighted look
  std::uint16_t tail[5];
  std::uint8_t shown;  // 1: the slot takes part
  std::uint8_t spare;
};

#pragma pack(pop)
static_assert(sizeof(ChoiceSlot) == 550);
static_assert(offsetof(ChoiceSlot, label1) == 28);
static_assert(offsetof(ChoiceSlot, label2) == 283);
static_assert(offsetof(ChoiceSlot, tail) == 538);
static_assert(offsetof(ChoiceSlot, shown) == 548);

// The nineteen values of command 70 by their number 0..18.
enum ChoiceValue : int {
  kChoiceNormalPlane, kChoiceHighPlane, kChoiceNormalX, kChoiceNormalY, kChoiceHighX, kChoiceHighY,
  kChoiceNormalSrcX, kChoiceNormalSrcY, kChoiceHighSrcX, kChoiceHighSrcY, kChoiceNormalWidth,
  kChoiceNormalHeight, kChoiceHighWidth, kChoiceHighHeight, kChoiceLabelFont, kChoiceLabel1DX,
  kChoiceLabel1DY, kChoiceLabel2DX, kChoiceLabel2DY, kChoiceValueCount,
};

// Value `index` (ChoiceValue) of a slot. Values are stored as 16-bit
// numbers and read back signed, so that a label offset may be negative.
inline int ChoiceValueOf(const ChoiceSlot& slot, int index) {
  return static_cast<std::int16_t>(index < 14 ? slot.head[index] : slot.tail[index - 14]);
}
inline void SetChoiceValue(ChoiceSlot& slot, int index, std::int32_t value) {
  const auto v = static_cast<std::uint16_t>(value);
  if (index < 14) {
    slot.head[index] = v;
  } else {
    slot.tail[index - 14] = v;
  }
}

}  // namespace orvik
