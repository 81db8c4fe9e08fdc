#include <cstdio>
#include <string>

#include "bundles/tool/tool_run.h"

namespace {

constexpr int kRuleWidth = 78;

void PrintBanner(const char* text) {
  const std::string rule(kRuleWidth, '#');
  std::printf("%s\n# %s\n%s\n", rule.c_str(), text, rule.c_str());
}

}  // namespace

void PrintHelp(const char* program) {
  PrintBanner(program);
  std::printf(
      "\n"
      ". Description\n"
      "\tResource management command line tool.\n"
      "\n"
      ". Usage\n"
      "\t%1$s <command> <options> <source>  [<destination> <resource>]\n"
      "\n"
      "\twhere <command> must be either:\n"
      "\t\t-h,\t--help\t\tShow this help\n"
      "\t\t-b\t\t\tBrowse resources bundle\n"
      "\t\t-p\t\t\tPack resources in a bundle\n"
      "\t\t-u\t\t\tUnpack resources bundle\n"
      "\t\t-m,\t--modernize\tUpdate a deprecated bundle to last version (compression will be "
      "forced)\n"
      "\n"
      "\twhere <options> can be:\n"
      "\t\t-c,\t--compress\t\t\tCompress resource bundle\n"
      "\t\t-e,\t--expansion\t\t\tMake expansion file for ANDROID\n"
      "\t\t-f,\t--force\t\t\tReplace what stands at the destination: the bundle file (-p), the "
      "output directories with all they hold (-u), the resource file (-u --name)\n"
      "\t\t-v,\t--verbose\t\t\tVerbose mode\n"
      "\n"
      "\twhere <source> can be either:\n"
      "\t\t--from-dir <full_directory_path>\tInput directory to process, must exist\n"
      "\t\t--from-file <full_file_path>\t\tBundle file path, must exist\n"
      "\n"
      "\twhere <destination> can be either:\n"
      "\t\t--to-dir <full_directory_path>\t\tOutput directory where to unpack, made with its "
      "parents when missing; an existing one needs -f, except with --name\n"
      "\t\t--to-dir-bin <full_directory_path>\tSecond output directory, made empty as --to-dir; "
      "nothing is unpacked into it\n"
      "\t\t--to-file <full_file_path>\t\tBundle file path\n"
      "\n"
      "\twhere <resource> can be:\n"
      "\t\t--name <resource_name>\t\t\tResource name to access\n"
      "\t\t--search-order\t<path1> <path2> ...\tSequence of paths where to find the given "
      "resource\n"
      "\n"
      ". Examples\n"
      "\t> Help\n"
      "\t\t# Show this help.\n"
      "\t\t%1$s -h\n"
      "\n"
      "\t\t# Show this help.\n"
      "\t\t%1$s --help\n"
      "\n"
      "\t> Browse\n"
      "\t\t# Display information about all resources stored in file 'myFile.ZORRsc'.\n"
      "\t\t%1$s -b --from-file \"/path/dir/myFile.ZORRsc\"\n"
      "\n"
      "\t\t# Display information about the resource 'myImg.png' stored in file 'myFile.ZORRsc', "
      "depending on a search order..\n"
      "\t\t%1$s -b --from-file \"/path/dir/myFile.ZORRsc\" --name myImg.png --search-order "
      "\"resources/icons\" \"resources/graphics/normal\"\n"
      "\n"
      "\t> Pack\n"
      "\t\t# Pack all resources from directory '/path/dir' to file '/path/dir.ZORRsc'.\n"
      "\t\t%1$s -p --from-dir \"/path/dir\"\n"
      "\n"
      "\t\t# Pack all resources from directory '/path/dir' to file 'myFile.ZORRsc'.\n"
      "\t\t%1$s -p --from-dir \"/path/dir\" --to-file \"/another/path/dir/myFile.ZORRsc\"\n"
      "\n"
      "\t\t# Pack all resources from directory '/path/dir' to file 'myFile.ZORRsc', using a file "
      "marker.\n"
      "\t\t%1$s -p --from-dir \"/path/dir\" --to-file \"/another/path/dir/myFile.ZORRsc\" "
      "--marker-file \"/path/dir/myMarker.xml\"\n"
      "\n"
      "\t> Unpack\n"
      "\t\t# Extract all resources from file 'myFile.ZORRsc' to directory '/path/dir/myFile'.\n"
      "\t\t%1$s -u --from-file \"/path/dir/myFile.ZORRsc\"\n"
      "\n"
      "\t\t# Extract all resources from file 'myFile.ZORRsc' to directory '/another/path/dir'.\n"
      "\t\t%1$s -u --from-file \"/path/dir/myFile.ZORRsc\" --to-dir \"/another/path/dir\"\n"
      "\n"
      "\t\t# Extract the resource 'myImg.png' from file 'myFile.ZORRsc' to directory "
      "'/another/path/dir', depending on a search order.\n"
      "\t\t%1$s -u --from-file \"/path/dir/myFile.ZORRsc\" --to-dir \"/another/path/dir\" --name "
      "myImg.png --search-order \"resources/icons\" \"resources/graphics/normal\"\n"
      "\n"
      "\t\t# Extract the resources in a relative path (search order) to directory "
      "'/another/path/dir'\n"
      "\t\t%1$s -u --from-file \"/path/dir/myFile.ZORRsc\" --to-dir \"/another/path/dir\" "
      "--search-order \"resources/icons\" \"resources/graphics/normal\"\n"
      "\n"
      "\t> Update\n"
      "\t\t# Update the deprecated bundle 'myFile.ZORRsc' to the last version (compression "
      "forced)\n"
      "\t\t%1$s -m --from-file \"myFile.ZORRsc\"\n"
      "\n",
      program);
  PrintBanner("Pellum resource bundles");
}
