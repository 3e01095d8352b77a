// The processor facts the default user settings are made from: its clock
// (which picks the CPU level, the system thread's pace) and MMX.
#pragma once

namespace orvik {

// True when the processor runs MMX instructions (true where there is no x86
// to ask, as ProcessorHasSse answers).
bool ProcessorHasMmx();

// The processor's clock in MHz: its highest frequency as the kernel reports
// it, else the current one of /proc/cpuinfo, else measured against the
// millisecond tick over 100 ms with the time-stamp counter; 0 when none of
// these can be had.
float ProcessorClockMHz();

}  // namespace orvik
