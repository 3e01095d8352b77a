// Private to script/: shared by registers.cpp and expression.cpp: the register lock guard and the
// deferred error reports.
#pragma once

namespace orvik::registers_detail {

// Holds Locks().registers for a scope. Errors raised while it is held are
// queued and reported once the outermost guard has let the lock go: the error
// routine may wait for the main thread (a message box), and the main thread's
// debug window takes the register lock too.
class RegisterGuard {
 public:
  RegisterGuard();
  ~RegisterGuard();
  RegisterGuard(const RegisterGuard&) = delete;
  RegisterGuard& operator=(const RegisterGuard&) = delete;
};

// Formats a message (UTF-8 format, Shift-JIS arguments) and reports it, or
// queues it while the calling thread holds a RegisterGuard.
void Complain(const char* utf8Format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace orvik::registers_detail
