// The implementation-dependent constants, one 32-bit value per constant
// number (the chromaticities and luminances as IEEE bit patterns), and the
// GetImpDepConstants reply built from them.
#include <bit>

#include "ext/pex/dd/extension_info.h"
#include "ext/pex/protocol/pex_wire.h"
#include "ext/pex/protocol/reply_buffer.h"
#include "x_protocol.h"

namespace {

constexpr uint32_t Int(int32_t v) { return uint32_t(v); }
constexpr uint32_t Float(float v) { return std::bit_cast<uint32_t>(v); }

// By constant number; slot 0 unused.
constexpr uint32_t ImpDepConstants[PEXImpDepConstantCount + 1] = {
    0,
    /*  1 DitheringSupported */ Int(0),
    /*  2 MaxEdgeWidth */ Int(-1),
    /*  3 MaxLineWidth */ Int(-1),
    /*  4 MaxMarkerSize */ Int(-1),
    /*  5 MaxModelClipPlanes */ Int(64),
    /*  6 MaxNameSetNames */ Int(256),
    /*  7 MaxNonAmbientLights */ Int(64),
    /*  8 MaxNURBOrder */ Int(10),
    /*  9 MaxTrimCurveOrder */ Int(6),
    /* 10 MinEdgeWidth */ Int(1),
    /* 11 MinLineWidth */ Int(1),
    /* 12 MinMarkerSize */ Int(1),
    /* 13 NominalEdgeWidth */ Int(1),
    /* 14 NominalLineWidth */ Int(1),
    /* 15 NominalMarkerSize */ Int(1),
    /* 16 NumSupportedEdgeWidths */ Int(-1),
    /* 17 NumSupportedLineWidths */ Int(-1),
    /* 18 NumSupportedMarkerSizes */ Int(-1),
    /* 19 BestColorApproxValues */ Int(0),
    /* 20 TransparencySupported */ Int(0),
    /* 21 DoubleBufferingSupported */ Int(1),
    /* 22 MaxHitsEventSupported */ Int(1),
    /* 23-25 red u, v, luminance */ Float(0.628f), Float(0.346f), Float(1.0f),
    /* 26-28 green */ Float(0.268f), Float(0.588f), Float(1.0f),
    /* 29-31 blue */ Float(0.15f), Float(0.07f), Float(1.0f),
    /* 32-34 white */ Float(0.313f), Float(0.329f), Float(1.0f),
};

}  // namespace

uint32_t PEXImpDepConstant(uint16_t name) {
  return name >= 1 && name <= PEXImpDepConstantCount ? ImpDepConstants[name] : 0;
}

int ddGetImpDepConstants(DrawableHeader *, uint32_t count, const uint8_t *names, PEXReplyBuffer *reply) {
  uint8_t *at = PEXReplyAppend(reply, 4 * uint64_t(count));
  if (!at) return ErrorBadAlloc;
  for (uint32_t i = 0; i < count; i++) PEXStore32(at + 4 * i, PEXImpDepConstant(PEXLoad16(names + 2 * i)));
  return ErrorSuccess;
}
