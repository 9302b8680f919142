/*
 * Runs callables that throw through translateErrors and checks what comes out: a standard
 * exception becomes a Host::Exception with the same text, while a host exception keeps its own
 * type and text. A callable that returns normally has its value handed through.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <typeinfo>

#include "api/TranslateErrors.h"
#include "host/ArgumentException.h"

namespace {

using namespace Corvisk;

TEST(TranslateErrors, TurnsStandardFailuresIntoTheHostExceptionWithTheSameText) {
    struct Case {
        std::function<void()> work;
        const std::type_info& caught;
        std::string text;
    };
    const Case cases[] = {
        {[] { throw std::runtime_error("x.rle: Invalid RLE file."); }, typeid(Host::Exception),
         "x.rle: Invalid RLE file."},
        {[] { throw std::bad_alloc(); }, typeid(Host::Exception), std::bad_alloc().what()},
        {[] { throw std::out_of_range("index"); }, typeid(Host::Exception), "index"},
        {[] { throw Host::ArgumentException("Stride is too short for a row."); },
         typeid(Host::ArgumentException), "Stride is too short for a row."},
        {[] { throw Host::Exception("Unsupported image format."); }, typeid(Host::Exception),
         "Unsupported image format."},
    };
    for (const Case& c : cases) {
        try {
            translateErrors(c.work);
            ADD_FAILURE() << "nothing was thrown for " << c.text;
        } catch (const Host::Exception& e) {
            // typeid on the reference gives the type thrown, so an ArgumentException cut down to
            // its base would be noticed here although the catch clause takes both.
            EXPECT_EQ(typeid(e), c.caught) << c.text;
            EXPECT_EQ(e.what(), c.text);
        }
    }
    EXPECT_EQ(translateErrors([] { return 7; }), 7);
}

}  // namespace
