// Saved records of the graphics subsystem: the layer records, the character
// layers, the layer tables with their screen effects, and the small display
// state. Their byte layout is part of the save files, so every field offset is
// fixed by a static_assert below. Records are packed: read and write fields
// by value, never through pointers to unaligned members.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvik {

inline constexpr int kLayerCapacity = 100;       // room for MaxLayer (at most 100)
inline constexpr int kChildLayerCapacity = 100;  // room for MaxChildLayer (at most 100)
inline constexpr int kEffectsPerSet = 10;        // screen-effect entries per owner
inline constexpr int kWndPlanes = 7;             // the window planes

#pragma pack(push, 1)

// One child layer: an unscaled rectangle copied into its layer's plane.
struct ChildLayer {
  std::uint8_t PlaneNum;  // 0 = slot empty
  std::uint8_t pad0[3];
  std::int32_t DstPointX;
  std::int32_t DstPointY;
  std::int32_t SrcPointX;
  std::int32_t SrcPointY;
  std::uint16_t DstWidth;
  std::uint16_t DstHeight;
};

enum LayerKind : std::uint8_t {
  kLayerOff = 0,
  kLayerAlpha = 1,      // "Layer"
  kLayerNoAlpha = 2,    // "NALayer"
  kLayerMaskMovie = 3,  // "MaskMovieLayer"
  kLayerMovie = 4,      // "MovieLayer"
};

// One layer of the frame: a rectangle of a plane, optionally scaled, rotated,
// semi-transparent and clickable.
struct Layer {
  std::uint8_t kind;  // LayerKind
  std::uint8_t reserved0;
  std::uint8_t ClickFlg;
  std::uint8_t reserved1;
  std::uint16_t GraLayerPlaneNum;
  std::int16_t reservedValue;  // the optional value of the layer command, kept as given
  std::int32_t DstLayerPointX;
  std::int32_t DstLayerPointY;
  std::uint16_t DstWidth;
  std::uint16_t DstHeight;
  std::int32_t SrcLayerPointX;
  std::int32_t SrcLayerPointY;
  std::uint16_t SrcWidth;
  std::uint16_t SrcHeight;
  std::uint8_t Alpha;
  std::uint8_t reserved2;
  std::uint16_t Radian;  // degrees
  std::int32_t CenterPointX;
  std::int32_t CenterPointY;
  std::uint8_t reserved3[4];
  ChildLayer children[kChildLayerCapacity];
};

// The background, always drawn first.
struct BackGround {
  std::uint16_t BGPlaneNum;
  std::uint8_t pad0[2];
  std::int32_t BGDstPointX;
  std::int32_t BGDstPointY;
  std::uint16_t DstWidth;
  std::uint16_t DstHeight;
  std::int32_t BGSrcPointX;
  std::int32_t BGSrcPoinY;
  std::uint16_t SrcWidth;
  std::uint16_t SrcHeight;
  std::uint16_t Radian;
  std::uint8_t pad1[2];
  std::int32_t CenterPointX;
  std::int32_t CenterPointY;
  std::uint16_t BGFade;  // 255 = no fade
  std::uint8_t pad2[2];
};

// A character layer: a plane of rendered text drawn into a plane or blended
// over the frame. Bytes 44 on belong to the text subsystem.
struct CharLayer {
  std::uint8_t active;  // 1 = drawn
  std::uint8_t inUse;   // the record is taken by a script
  std::uint16_t targetPlane;  // 0 = blend onto the frame
  std::uint16_t sourcePlane;
  std::uint8_t pad0[2];
  std::int32_t x;
  std::int32_t y;
  std::uint16_t width;
  std::uint16_t height;
  std::int32_t sourceX;
  std::int32_t sourceY;
  std::uint16_t sourceWidth;
  std::uint16_t sourceHeight;
  std::uint8_t alpha;
  std::uint8_t pad1;
  std::uint16_t rotation;
  std::int32_t centerX;
  std::int32_t centerY;
  std::uint8_t textState[288];  // layout, colours, font and text (text subsystem)
};

enum ScreenEffectType : std::int32_t {
  kEffectInvert = 0,
  kEffectBlur = 1,
  kEffectMosaic = 2,
  kEffectWave = 3,
};

// One screen-effect entry.
struct ScreenEffect {
  std::int32_t active;
  std::int32_t type;  // ScreenEffectType
  std::int32_t x;
  std::int32_t y;
  std::uint16_t width;
  std::uint16_t height;
  std::int32_t interval;   // ms between wave steps
  std::int32_t lastStep;   // tick of the last wave step
  std::int32_t frequency;
  std::int32_t amplitude;
  std::int32_t counter;
  std::int32_t parameter;  // blur repetitions or mosaic level
};

// The layer tables and the display state around them, at their fixed place
// in the state record.
struct LayerTableState {
  Layer pending[kLayerCapacity];  // written by script commands
  Layer live[kLayerCapacity];     // what is drawn
  BackGround pendingBackground;
  BackGround liveBackground;
  ScreenEffect layerEffects[kLayerCapacity][kEffectsPerSet];
  ScreenEffect backgroundEffects[kEffectsPerSet];
  ScreenEffect frameEffects[kEffectsPerSet];
  std::int32_t cacheRect[4];  // left, top, right, bottom
  std::uint8_t messageWindowLayer[kLayerCapacity];  // 1: hidden with the message window
  std::uint8_t reserved[284];
};

// Small display state.
struct DisplayState {
  std::int32_t overlayAlpha[2];     // opacities of the two overlay planes
  std::int32_t compositionTarget;   // plane number last composed into by a script
  std::uint8_t reserved[41];
};

#pragma pack(pop)

static_assert(sizeof(ChildLayer) == 24);
static_assert(offsetof(ChildLayer, DstPointX) == 4 && offsetof(ChildLayer, DstPointY) == 8);
static_assert(offsetof(ChildLayer, SrcPointX) == 12 && offsetof(ChildLayer, SrcPointY) == 16);
static_assert(offsetof(ChildLayer, DstWidth) == 20 && offsetof(ChildLayer, DstHeight) == 22);

static_assert(sizeof(Layer) == 2448);
static_assert(offsetof(Layer, ClickFlg) == 2 && offsetof(Layer, GraLayerPlaneNum) == 4);
static_assert(offsetof(Layer, DstLayerPointX) == 8 && offsetof(Layer, DstLayerPointY) == 12);
static_assert(offsetof(Layer, DstWidth) == 16 && offsetof(Layer, DstHeight) == 18);
static_assert(offsetof(Layer, SrcLayerPointX) == 20 && offsetof(Layer, SrcLayerPointY) == 24);
static_assert(offsetof(Layer, SrcWidth) == 28 && offsetof(Layer, SrcHeight) == 30);
static_assert(offsetof(Layer, Alpha) == 32 && offsetof(Layer, Radian) == 34);
static_assert(offsetof(Layer, CenterPointX) == 36 && offsetof(Layer, CenterPointY) == 40);
static_assert(offsetof(Layer, children) == 48);

static_assert(sizeof(BackGround) == 44);
static_assert(offsetof(BackGround, BGDstPointX) == 4 && offsetof(BackGround, BGDstPointY) == 8);
static_assert(offsetof(BackGround, DstWidth) == 12 && offsetof(BackGround, DstHeight) == 14);
static_assert(offsetof(BackGround, BGSrcPointX) == 16 && offsetof(BackGround, BGSrcPoinY) == 20);
static_assert(offsetof(BackGround, SrcWidth) == 24 && offsetof(BackGround, SrcHeight) == 26);
static_assert(offsetof(BackGround, Radian) == 28 && offsetof(BackGround, CenterPointX) == 32);
static_assert(offsetof(BackGround, CenterPointY) == 36 && offsetof(BackGround, BGFade) == 40);

static_assert(sizeof(CharLayer) == 332);
static_assert(offsetof(CharLayer, targetPlane) == 2 && offsetof(CharLayer, sourcePlane) == 4);
static_assert(offsetof(CharLayer, x) == 8 && offsetof(CharLayer, y) == 12);
static_assert(offsetof(CharLayer, width) == 16 && offsetof(CharLayer, height) == 18);
static_assert(offsetof(CharLayer, sourceX) == 20 && offsetof(CharLayer, sourceY) == 24);
static_assert(offsetof(CharLayer, alpha) == 32 && offsetof(CharLayer, textState) == 44);

static_assert(sizeof(ScreenEffect) == 44);
static_assert(offsetof(ScreenEffect, width) == 16 && offsetof(ScreenEffect, interval) == 20);
static_assert(offsetof(ScreenEffect, lastStep) == 24 && offsetof(ScreenEffect, frequency) == 28);
static_assert(offsetof(ScreenEffect, amplitude) == 32 && offsetof(ScreenEffect, counter) == 36);
static_assert(offsetof(ScreenEffect, parameter) == 40);

static_assert(sizeof(LayerTableState) == 534968);
static_assert(offsetof(LayerTableState, live) == 244800);
static_assert(offsetof(LayerTableState, pendingBackground) == 489600);
static_assert(offsetof(LayerTableState, layerEffects) == 489688);
static_assert(offsetof(LayerTableState, frameEffects) == 534128);
static_assert(offsetof(LayerTableState, cacheRect) == 534568);
static_assert(sizeof(DisplayState) == 53);

}  // namespace orvik
