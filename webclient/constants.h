// The numbers that callers pass to the HTTP client: options, flags, formats and queries.
#pragma once

// Values are 32 bits wide unless stated. Time-outs are milliseconds.
enum VEKHttpOption : unsigned {
  VEKHTTP_OPTION_CONNECT_TIMEOUT = 2,  // Only stored: the send time-out bounds connecting.
  VEKHTTP_OPTION_SEND_TIMEOUT = 5,
  VEKHTTP_OPTION_RECEIVE_TIMEOUT = 6,  // For each read, not for the whole response.
  VEKHTTP_OPTION_USERNAME = 28,        // The four credentials are C strings, and only stored.
  VEKHTTP_OPTION_PASSWORD = 29,
  VEKHTTP_OPTION_SECURITY = 31,  // Only stored: certificates are always checked.
  VEKHTTP_OPTION_PROXY_USERNAME = 43,
  VEKHTTP_OPTION_PROXY_PASSWORD = 44,
  VEKHTTP_OPTION_SET_CALLBACK = 10000,  // The VEKHttpAsyncObject pointer itself.
  VEKHTTP_OPTION_BODY_MODE = 10001,     // An http::BodyMode, for the next one-shot request.
  VEKHTTP_OPTION_SET_CALLBACK_AUTO_DELETE = 10002,  // Only stored.
  VEKHTTP_OPTION_SET_PERFO_CALLBACK = 10004,        // The ZORSysHTTPPerfInfoCB pointer itself.
  VEKHTTP_OPTION_DOWNLOAD_LIMITATION = 10100,       // 64 bits; only stored.
  VEKHTTP_OPTION_UPLOAD_LIMITATION = 10101,         // 64 bits; only stored.
  VEKHTTP_OPTION_URL_ENCODE_MODE = 0x20000000,      // http::UrlCoding bits.
  VEKHTTP_PARENT_WINDOW_HANDLER = 0x40000000,       // A void*; only stored.
  VEKHTTP_KEEP_ERROR_BODY = 0x80000000,
};

// Chooses the Content-Type line of a request.
enum tagTypeFormat : int {
  kFormatForm = 0,
  kFormatHtml = 1,
  kFormatText = 2,
  kFormatXml = 3,
  kFormatXmlUtf8 = 4,
  kFormatBinary = 5,
  kFormatNoBody = 6,
  kFormatUntyped = 7,
};

namespace http {

enum RequestFlag : int {
  kPersistent = 0x1,  // The client's verbs turn it into kKeepAlive.
  kNoAuthentication = 0x40000,
  kNoAutoResend = 0x200000,  // Redirects, 401 and 407 go to the caller; a redirect is a success.
  kKeepAlive = 0x400000,
  kNoServerAuthentication = 0x10000000,
  kNoProxyAuthentication = 0x20000000,
};

enum BodyMode : unsigned { kLeaveBodyUnread = 0, kReadBody = 1 };

enum DownloadFlag : int { kOnePiece = 0x1000 };

enum RangeKind : int {
  kRangeByLength = 0,  // `value` bytes from `start`.
  kRangeByEnd = 2,     // From `start` to `value`; from 0 it means the last `value` bytes.
};

// How a request header joins an earlier one of the same name.
enum HeaderMode : unsigned { kJoinWithSemicolon = 0x1000000, kJoinWithComma = 0x40000000 };

enum Query : unsigned {
  kQueryContentType = 1,
  kQueryContentLength = 5,
  kQueryDate = 9,
  kQueryLastModified = 11,
  kQueryStatusCode = 19,
  kQueryStatusText = 20,
  kQueryRawHeaders = 22,
  kQueryConnection = 23,
  kQueryLocation = 33,
  kQueryServer = 37,
  kQueryWwwAuthenticate = 40,
  kQueryProxyAuthenticate = 41,
  kQueryAcceptRanges = 42,
  kQuerySetCookie = 43,
  kQueryContentDisposition = 47,
  kQueryETag = 54,
  kQueryTransferEncoding = 63,
  kQueryByName = 0xFFFF,
  // With the status or the length: the bytes of an int, or of a 64-bit number from 2 GB up.
  kQueryAsNumber = 0x20000000,
};

enum UrlCoding : unsigned {
  kEscapePath = 0x1,
  kEscapeQuery = 0x2,
  kEscapeFragment = 0x4,  // Only together with kEscapeQuery.
  kEscapeMarks = 0x8,     // Also %&+-.=_~ in the query and the fragment.
  kDecodeUrl = 0x10000000,
  kEncodeUrl = 0x80000000,
  kDefaultUrlCoding = kEncodeUrl | kEscapePath | kEscapeQuery | kEscapeFragment,
};

enum DriverType : char { kPlainDriver = 'D', kTlsDriver = 's', kWebSocketDriver = 'z' };

}  // namespace http
