// The system's errno values as the programs show them: Linux's numbers,
// whatever system the code was built for. The run-time error numbers below
// 100 that pass a system error on (error_numbers.h) and the words for them
// are Linux's on every system, so that a failure gives the same number in
// the web edition (emscripten numbers its errno values otherwise: ENOENT is
// 44 there, EACCES 2) as in the native programs.
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>

namespace rt {

// kSystemErrno[n] is the system's errno for Linux's number n (0 where
// Linux has none: 0, 41 and 58).
// clang-format off
inline constexpr std::array<int, 134> kSystemErrno = {
    0, EPERM, ENOENT, ESRCH, EINTR, EIO, ENXIO, E2BIG,
    ENOEXEC, EBADF, ECHILD, EAGAIN, ENOMEM, EACCES, EFAULT, ENOTBLK,
    EBUSY, EEXIST, EXDEV, ENODEV, ENOTDIR, EISDIR, EINVAL, ENFILE,
    EMFILE, ENOTTY, ETXTBSY, EFBIG, ENOSPC, ESPIPE, EROFS, EMLINK,
    EPIPE, EDOM, ERANGE, EDEADLK, ENAMETOOLONG, ENOLCK, ENOSYS, ENOTEMPTY,
    ELOOP, 0, ENOMSG, EIDRM, ECHRNG, EL2NSYNC, EL3HLT, EL3RST,
    ELNRNG, EUNATCH, ENOCSI, EL2HLT, EBADE, EBADR, EXFULL, ENOANO,
    EBADRQC, EBADSLT, 0, EBFONT, ENOSTR, ENODATA, ETIME, ENOSR,
    ENONET, ENOPKG, EREMOTE, ENOLINK, EADV, ESRMNT, ECOMM, EPROTO,
    EMULTIHOP, EDOTDOT, EBADMSG, EOVERFLOW, ENOTUNIQ, EBADFD, EREMCHG, ELIBACC,
    ELIBBAD, ELIBSCN, ELIBMAX, ELIBEXEC, EILSEQ, ERESTART, ESTRPIPE, EUSERS,
    ENOTSOCK, EDESTADDRREQ, EMSGSIZE, EPROTOTYPE, ENOPROTOOPT, EPROTONOSUPPORT, ESOCKTNOSUPPORT, EOPNOTSUPP,
    EPFNOSUPPORT, EAFNOSUPPORT, EADDRINUSE, EADDRNOTAVAIL, ENETDOWN, ENETUNREACH, ENETRESET, ECONNABORTED,
    ECONNRESET, ENOBUFS, EISCONN, ENOTCONN, ESHUTDOWN, ETOOMANYREFS, ETIMEDOUT, ECONNREFUSED,
    EHOSTDOWN, EHOSTUNREACH, EALREADY, EINPROGRESS, ESTALE, EUCLEAN, ENOTNAM, ENAVAIL,
    EISNAM, EREMOTEIO, EDQUOT, ENOMEDIUM, EMEDIUMTYPE, ECANCELED, ENOKEY, EKEYEXPIRED,
    EKEYREVOKED, EKEYREJECTED, EOWNERDEAD, ENOTRECOVERABLE, ERFKILL, EHWPOISON,
};
// clang-format on

// Linux's number for the system's errno `err`; 0 for one that Linux lacks.
constexpr int LinuxErrno(int err) {
    if (err <= 0) return 0;
    for (size_t n = 1; n < kSystemErrno.size(); ++n) {
        if (kSystemErrno[n] == err) return static_cast<int>(n);
    }
    return 0;
}

// The system's errno for Linux's number `number`; 0 for none.
constexpr int SystemErrno(int number) {
    return number > 0 && static_cast<size_t>(number) < kSystemErrno.size() ? kSystemErrno[number] : 0;
}

#if defined(__linux__)
// On Linux itself the translation changes nothing.
static_assert([] {
    for (size_t n = 1; n < kSystemErrno.size(); ++n) {
        if (kSystemErrno[n] != 0 && kSystemErrno[n] != static_cast<int>(n)) return false;
    }
    return true;
}());
#endif

}  // namespace rt
