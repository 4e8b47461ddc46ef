// Assertion reporters of the node: both report through the error service
// with class 2, which ends the tool. UDRO_PRECONDITION is the platform's own
// check of a call order: it names the expression and aborts at once, without
// the error service's clean-up.
#ifndef KELDO_PLATFORM_NODECLS_UDRO_ASSERT_H
#define KELDO_PLATFORM_NODECLS_UDRO_ASSERT_H

void UdroAssert(const char* exp, const char* file, int line);
// format takes the file, the line and the expression, in this order.
void __eprintf(const char* format, const char* file, unsigned int line, const char* expression);

[[noreturn]] void udro_precondition_failed(const char* exp, const char* file, int line);

#define UDRO_PRECONDITION(exp) ((exp) ? (void)0 : udro_precondition_failed(#exp, __FILE__, __LINE__))

#endif
