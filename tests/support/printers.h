#pragma once

// Failure messages show Qt's strings and this project's scoped enumerations as text, not as the byte dumps
// GoogleTest falls back to. GoogleTest finds PrintTo by argument-dependent lookup where it prints a value, so
// every test file must see this header: the test build includes it ahead of each test source.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <concepts>
#include <ostream>
#include <string_view>
#include <type_traits>
#include <utility>

inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << '"' << bytes.toStdString() << '"';
}

inline void PrintTo(const QUrl& url, std::ostream* os)
{
    *os << '"' << url.toString().toStdString() << '"';
}

namespace testing_support::printers {

template <typename E>
concept ScopedEnum = std::is_enum_v<E> && !std::is_convertible_v<E, std::underlying_type_t<E>>;

// The enumerator's name as the compiler spells the template argument: "Ns::Type::Name", or a cast such as
// "(Ns::Type)7" for a value without a name.
template <auto Value> constexpr std::string_view enumeratorName()
{
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    constexpr std::size_t begin = signature.find("Value = ") + 8;
    constexpr std::string_view spelled =
        signature.substr(begin, signature.find_first_of(";]", begin) - begin);
    if constexpr (spelled.starts_with('('))
        return {};
    else
        return spelled.substr(spelled.rfind("::") == std::string_view::npos ? 0 : spelled.rfind("::") + 2);
}

template <typename E, int... Values> std::string_view nameOf(E value, std::integer_sequence<int, Values...>)
{
    std::string_view name;
    ((value == static_cast<E>(Values) ? static_cast<void>(name = enumeratorName<static_cast<E>(Values)>())
                                      : static_cast<void>(0)),
     ...);
    return name;
}

// "Name (3)"; a value past the first 64 or without a name prints as its number.
template <ScopedEnum E> void printEnum(E value, std::ostream* os)
{
    const auto number = static_cast<long long>(static_cast<std::underlying_type_t<E>>(value));
    const std::string_view name = number >= 0 && number < 64
                                      ? nameOf(value, std::make_integer_sequence<int, 64>{})
                                      : std::string_view();
    if (!name.empty())
        *os << name << " (" << number << ")";
    else
        *os << number;
}

} // namespace testing_support::printers

// The namespaces whose scoped enumerations tests compare.
#define AUR_PRINT_SCOPED_ENUMS_OF(ns)                                                                        \
    namespace ns {                                                                                           \
    template <testing_support::printers::ScopedEnum E> void PrintTo(const E& value, std::ostream* os)        \
    {                                                                                                        \
        testing_support::printers::printEnum(value, os);                                                     \
    }                                                                                                        \
    }
AUR_PRINT_SCOPED_ENUMS_OF(platform)
AUR_PRINT_SCOPED_ENUMS_OF(platform::audio)
AUR_PRINT_SCOPED_ENUMS_OF(platform::dsp)
AUR_PRINT_SCOPED_ENUMS_OF(platform::graph)
AUR_PRINT_SCOPED_ENUMS_OF(platform::services)
AUR_PRINT_SCOPED_ENUMS_OF(platform::ui)
AUR_PRINT_SCOPED_ENUMS_OF(Aurivander)
AUR_PRINT_SCOPED_ENUMS_OF(OVBasePackage)
AUR_PRINT_SCOPED_ENUMS_OF(OVMicPackage)
#undef AUR_PRINT_SCOPED_ENUMS_OF
