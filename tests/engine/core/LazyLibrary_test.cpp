/*
 * Covers a library opened at run time, once with a name that cannot be found and once with zlib,
 * which the test also links directly. Failure must be repeatable: load() returns false, error()
 * keeps its text, and function() throws that same text.
 */
#include "core/LazyLibrary.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <stdexcept>
#include <type_traits>

namespace qz {
namespace {

// Objects made by a library are released through it during exit, so nothing may ever destroy one.
static_assert(!std::is_destructible_v<LazyLibrary>);

TEST(LazyLibrary, AMissingLibraryFailsEveryTimeWithItsNameAndTheLoadersReason) {
    // The first name can be opened and the second cannot, so one missing name is enough to fail
    // the whole set.
    static LazyLibrary& library = LazyLibrary::kept("Prova", {"libz.so.1", "libquaverlark-nessuna.so.7"});
    // Nothing is opened until it is needed, so there is no error to report yet.
    EXPECT_TRUE(library.error().empty());
    EXPECT_FALSE(library.load());
    const std::string message = library.error();
    EXPECT_EQ(message.rfind("Prova non disponibile: ", 0), 0u) << message;
    EXPECT_NE(message.find("libquaverlark-nessuna.so.7"), std::string::npos) << message;
    EXPECT_FALSE(library.load());
    EXPECT_EQ(library.error(), message);
    try {
        library.function<decltype(&::zlibVersion)>("zlibVersion");
        FAIL() << "a function of a library that did not open";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), message);
    }
}

TEST(LazyLibrary, FunctionsComeFromTheOpenedLibraryAndAMissingOneIsNamed) {
    static LazyLibrary& library = LazyLibrary::kept("zlib", {"libz.so.1"});
    // Asked for before any load(), so function() has to open the library by itself.
    const auto version = library.function<decltype(&::zlibVersion)>("zlibVersion");
    EXPECT_TRUE(library.load());
    EXPECT_TRUE(library.error().empty());
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(version(), ::zlibVersion());
    try {
        library.function<void (*)()>("zlibNessunaFunzione");
        FAIL() << "a function the library does not have";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "zlib non disponibile: manca zlibNessunaFunzione");
    }
}

} // namespace
} // namespace qz
