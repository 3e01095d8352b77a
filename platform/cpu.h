// What the processor offers, as far as start-up needs to know.
#pragma once

namespace orvik {

// True when the processor runs SSE instructions. Processors that are not x86
// have no SSE to lack, so the answer there is true.
bool ProcessorHasSse();

}  // namespace orvik
