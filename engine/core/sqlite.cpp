#include "engine/core/sqlite.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string_view>

#include "engine/core/exception.h"

namespace {

constexpr int kOldestLibrary = 3031001;

// "Immutable" spares the locks and the journal, which read-only media cannot offer.
std::string MakeURI(const std::string& path) {
  std::string uri = "file:";
  for (const unsigned char byte : path) {
    if (std::isalnum(byte)) {
      uri += static_cast<char>(byte);
    } else {
      uri += '%' + ZORInsError::ToHexa(byte, 2);
    }
  }
  return uri + "?immutable=true";
}

}  // namespace

void ZORInsSQLiteDB::Closer::operator()(sqlite3* handle) const { sqlite3_close_v2(handle); }

bool ZORInsSQLiteDB::Open(const std::string& path) {
  if (path.empty()) return false;
  sqlite3* handle = nullptr;
  const int status = sqlite3_open_v2(MakeURI(path).c_str(), &handle,
                                     SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  handle_.reset(handle);  // Even after a failure: it holds the reason.
  return status == SQLITE_OK;
}

bool ZORInsSQLiteDB::OpenCopy(std::string_view image) {
  sqlite3* handle = nullptr;
  int status = sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE, nullptr);
  handle_.reset(handle);
  if (status != SQLITE_OK) return false;
  // The library frees the copy with the database.
  auto* const bytes = static_cast<unsigned char*>(sqlite3_malloc64(image.size()));
  if (bytes == nullptr) return false;
  std::copy(image.begin(), image.end(), bytes);
  status = sqlite3_deserialize(handle, "main", bytes, static_cast<sqlite3_int64>(image.size()),
                               static_cast<sqlite3_int64>(image.size()),
                               SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
  return status == SQLITE_OK;
}

std::optional<std::string> ZORInsSQLiteDB::Image() const {
  sqlite3_int64 size = 0;
  unsigned char* const bytes = sqlite3_serialize(handle_.get(), "main", &size, 0);
  if (bytes == nullptr) return std::nullopt;
  std::string image{reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size)};
  sqlite3_free(bytes);
  return image;
}

std::string ZORInsSQLiteDB::GetErrorMessage() const {
  return handle_ ? sqlite3_errmsg(handle_.get()) : "no database is open";
}

void ZORInsSQLiteStatement::Finalizer::operator()(sqlite3_stmt* handle) const {
  sqlite3_finalize(handle);
}

ZORInsSQLiteStatement::ZORInsSQLiteStatement() {
  if (sqlite3_libversion_number() < kOldestLibrary) {
    throw std::runtime_error{"SQLite3 header and source mismatch. Compilation issue!"};
  }
}

bool ZORInsSQLiteStatement::Prepare(const std::string& query, const ZORInsSQLiteDB& database) {
  has_row_ = false;
  handle_.reset();
  if (!database.handle_) return false;
  sqlite3_stmt* handle = nullptr;
  const int status =
      sqlite3_prepare_v2(database.handle_.get(), query.c_str(), -1, &handle, nullptr);
  handle_.reset(handle);
  return status == SQLITE_OK;
}

void ZORInsSQLiteStatement::BindText(int index, std::string_view text) {
  has_row_ = false;
  sqlite3_reset(handle_.get());
  // A null pointer would bind NULL.
  const int status = sqlite3_bind_text64(handle_.get(), index, text.empty() ? "" : text.data(),
                                         text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (status != SQLITE_OK) throw std::runtime_error{sqlite3_errstr(status)};
}

bool ZORInsSQLiteStatement::Step() {
  const int status = sqlite3_step(handle_.get());
  has_row_ = status == SQLITE_ROW;
  if (has_row_ || status == SQLITE_DONE) return has_row_;
  throw std::runtime_error{handle_ ? sqlite3_errmsg(sqlite3_db_handle(handle_.get()))
                                   : sqlite3_errstr(status)};
}

int ZORInsSQLiteStatement::GetInt(int column) const {
  return has_row_ ? sqlite3_column_int(handle_.get(), column) : 0;
}

std::int64_t ZORInsSQLiteStatement::GetInt64(int column) const {
  return has_row_ ? sqlite3_column_int64(handle_.get(), column) : 0;
}

std::string ZORInsSQLiteStatement::GetText(int column) const {
  const unsigned char* text = has_row_ ? sqlite3_column_text(handle_.get(), column) : nullptr;
  // Whole, a NUL byte included, so that no name is taken for a shorter one.
  return text ? std::string{reinterpret_cast<const char*>(text),
                            static_cast<std::size_t>(sqlite3_column_bytes(handle_.get(), column))}
              : "";
}

bool ZORInsSQLiteStatement::IsNull(int column) const {
  return !has_row_ || sqlite3_column_type(handle_.get(), column) == SQLITE_NULL;
}

bool ZORInsSQLiteStatement::IsText(int column) const {
  return has_row_ && sqlite3_column_type(handle_.get(), column) == SQLITE_TEXT;
}

bool ZORInsSQLiteStatement::IsIntegerOrNull(int column) const {
  const int type = has_row_ ? sqlite3_column_type(handle_.get(), column) : SQLITE_NULL;
  return type == SQLITE_INTEGER || type == SQLITE_NULL;
}

bool ZORInsSQLiteStatement::IsInteger(int column) const {
  return has_row_ && sqlite3_column_type(handle_.get(), column) == SQLITE_INTEGER;
}

bool ZORInsSQLiteStatement::IsWholeNumber(int column) const {
  if (!has_row_) return true;
  switch (sqlite3_column_type(handle_.get(), column)) {
    case SQLITE_NULL:
    case SQLITE_INTEGER:
      return true;
    case SQLITE_TEXT: {
      const std::string text = GetText(column);
      std::string_view digits = text;
      if (digits.starts_with('-') || digits.starts_with('+')) digits.remove_prefix(1);
      return !digits.empty() &&
             std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; });
    }
    default:
      return false;
  }
}
