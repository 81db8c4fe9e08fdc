// What the full and the short login send and expect alike.
#pragma once

#include <string>
#include <string_view>

namespace http {

inline constexpr char kServiceName[] = "Tessary";
inline constexpr char kIdentityServiceName[] = "OSTRAFEL";
inline constexpr char kLoginSuccessText[] =
    "You have successfully logged into the Central Authentication Service";

// It ends in the middle of a type, as the servers have always seen it.
inline constexpr char kBrowserAcceptLine[] =
    "Accept: text/plain, application/x-ms-application, image/jpeg, application/xaml+xml, "
    "image/gif, image/pjpeg, application/x-ms-xbap, application/vnd\r\n";

std::string LoginForm(std::string_view user, std::string_view password,
                      std::string_view login_ticket);
std::string LoginFormHeaders();

}  // namespace http
