// Reads a marker file, which says folder by folder what belongs in a bundle:
//
//   <any><any>
//     <filter relativepath="res/icons" included="png gif" excluded="??" secable="png"/>
//   </any></any>
//
// Only "filter" elements at the third level count. A filter covers the files directly in its
// folder. The three lists are optional and hold extensions without their dot; "??" stands for none.
#pragma once

#include <string>
#include <vector>

#include "system/result.h"
#include "xml/sax_handler.h"

class ZORSysPath;

// The attributes of one filter, in UTF-8.
struct FileFilterParam {
  std::string relative_path;
  std::string secable;
  std::string excluded;
  std::string included;
};

class ZORSysBundleFileMarkerParser : public VEKSAXDefaultHandler {
 public:
  // Fails when the file is not well formed or a filter has no relativepath.
  static HRESULT Read(const ZORSysPath& marker_file, std::vector<FileFilterParam>* filters);

  HRESULT StartElement(Text uri, Text local_name, Text qualified_name,
                       const VEKISAXAttributes& attributes) override;
  HRESULT EndElement(Text uri, Text local_name, Text qualified_name) override;

 private:
  int depth_ = 0;
  std::vector<FileFilterParam> filters_;
};

// The parser as a reader's content handler.
VEKISAXContentHandler_var CreateTIEVEKISAXContentHandlerZORSysBundleFileMarkerParser(
    ZORSysBundleFileMarkerParser* parser);
