#include "webclient/login/login_form.h"

#include "webclient/protocol/url_coding.h"

namespace http {

std::string LoginForm(std::string_view user, std::string_view password,
                      std::string_view login_ticket) {
  return "username=" + EncodeComponent(user) + "&password=" + EncodeComponent(password) +
         "&lt=" + EncodeComponent(login_ticket) + "&_eventId=submit";
}

std::string LoginFormHeaders() {
  return std::string{kBrowserAcceptLine}.append("Cache-control: no-cache\r\n");
}

}  // namespace http
