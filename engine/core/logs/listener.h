// Streams the events of a run to one TCP client.
//
// Every message is an XML element followed by "\nEOF\n"; the first is <Hello version="3"/>. Nothing
// is read from the client.
#pragma once

#include <string>

#include "setupbase/io/file_descriptor.h"

class ZORInsLogListener {
 public:
  // Binds the first free port from `port` up, on the loopback address only, waits for a client and
  // greets it. Tells how it goes on standard output. An exit request ends the wait, with false.
  bool Listen(int port);

  // Who connected: the address and port, and the user that owns the client's socket when the
  // system tells. Empty without a client.
  const std::string& GetClient() const { return client_description_; }

  // Blocks while the client does not read, until an exit request. Without a client, or after it
  // left, the text is dropped.
  void Send(const std::string& text) const;

 private:
  bool Bind(int port) const;

  ZORInsIO::FileDescriptor listening_;
  ZORInsIO::FileDescriptor client_;
  std::string client_description_;
};
