// GoogleTest expectations of the tests' own.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <typeinfo>

namespace ZandorvikTest {

// Success when Action throws a TFailure (or a type derived from it) whose
// what() is exactly Message; otherwise a failure that says what happened.
template <typename TFailure, typename TAction>
::testing::AssertionResult ThrowsWithMessage(TAction&& Action, const std::string& Message, const char* Statement,
                                             const char* TypeName)
{
    try {
        Action();
    } catch (const TFailure& Failure) {
        if (Message == Failure.what())
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << Statement << " threw " << TypeName << " with\n  \"" << Failure.what()
                                             << "\"\nexpected\n  \"" << Message << "\"";
    } catch (const std::exception& Other) {
        return ::testing::AssertionFailure()
               << Statement << " threw " << typeid(Other).name() << " (\"" << Other.what() << "\"), not " << TypeName;
    } catch (...) {
        return ::testing::AssertionFailure() << Statement << " threw something other than " << TypeName;
    }
    return ::testing::AssertionFailure() << Statement << " threw nothing; expected " << TypeName << " \"" << Message
                                         << "\"";
}

// Success when Message is Prefix followed by a system's text, for messages
// whose words differ between systems: some text, trimmed as TrimErrorText
// trims it, with no period, space or line break at its end.
inline ::testing::AssertionResult HasSystemText(const std::string& Message, const std::string& Prefix)
{
    if (Message.compare(0, Prefix.size(), Prefix) != 0)
        return ::testing::AssertionFailure() << "\"" << Message << "\"\ndoes not begin with\n  \"" << Prefix << "\"";
    if (Message.size() == Prefix.size())
        return ::testing::AssertionFailure() << "the system's text is missing from \"" << Message << "\"";
    if (Message.back() == '.')
        return ::testing::AssertionFailure() << "the system's text keeps its period: \"" << Message << "\"";
    const unsigned char Last = static_cast<unsigned char>(Message.back());
    if (Last == ' ' || Last < 0x20 || Last == 0x7F)
        return ::testing::AssertionFailure()
               << "the system's text keeps its line break or space: \"" << Message << "\"";
    return ::testing::AssertionSuccess();
}

} // namespace ZandorvikTest

// statement fails with an exception of type whose what() is message, in one
// line instead of a try/FAIL()/catch block. The ASSERT form ends the test.
#define EXPECT_THROW_MSG(statement, type, message)                                                                     \
    EXPECT_TRUE(::ZandorvikTest::ThrowsWithMessage<type>([&] { statement; }, (message), #statement, #type))
#define ASSERT_THROW_MSG(statement, type, message)                                                                     \
    ASSERT_TRUE(::ZandorvikTest::ThrowsWithMessage<type>([&] { statement; }, (message), #statement, #type))
