#pragma once

#include <QtGlobal>

#include <exception>
#include <functional>

// How a reader of a statement tells how far it is: called now and then
// with the work done out of the work in all (in units of its own, e.g.
// bytes); returning false asks it to stop, and it then throws ReadCancelled.
using ReadProgress = std::function<bool(qint64 done, qint64 total)>;

// A reading stopped because its ReadProgress asked it to: nothing was read.
class ReadCancelled : public std::exception {
public:
    const char *what() const noexcept override { return "reading cancelled"; }
};
