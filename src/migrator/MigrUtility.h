// Path building and the database version texts of the engine. A version has
// a six-character form ("A4.500": two letters or digits, a point, three
// digits) in the command line, the configuration and the containers; a
// release-4 container's directory names it in a dotted form (4.5.0.0).
#ifndef KELDO_MIGRATOR_MIGRUTILITY_H
#define KELDO_MIGRATOR_MIGRUTILITY_H

#include <cstdarg>
#include <string>

class MigrUtility {
 public:
  MigrUtility() = delete;

  // out := first + second.
  static void append(const std::string& first, const std::string& second, std::string& out);
  static void append(const std::string& first, const std::string& second, const std::string& third,
                     std::string& out);
  // Joins two path parts with exactly one '/' between them; an empty part
  // gives the other one.
  static void appendPath(const std::string& first, const std::string& second, std::string& out);

  // 0 when both are non-empty and equal, else -1: an empty text equals nothing.
  static int mystrcmp(const std::string& a, const std::string& b);

  static bool is2dot3Format(const std::string& version);
  // The first four characters and "00": "A4.5xx" gives "A4.500".
  static void getMainReleaseVersion(const std::string& version, std::string& out);
  // Dotted release-4 form to six-character form: 4.5.0.0 gives 04.500; a
  // text already in six-character form is copied.
  static void convertTo2dot3Format(const std::string& text, std::string& out);
  // Six-character form to the dotted text the graph orders by: characters 2,
  // 4, 5 and 6 ("A3.300" gives 3.3.0.0); any other text gives "".
  static void convertFrom2dot3Format(const std::string& version, std::string& out);
  // Any version text as four dotted numbers ("A4.500" gives 0.4.500.0).
  static void makeVersionString(const std::string& text, std::string& out);
  // Where a container of that version lies below base: a release-4 version
  // in its version directory under "data", any other version base itself.
  static void constructPath(const std::string& base, const std::string& version, std::string& out);
  // The first component of the path that begins with '4', or "".
  static void getVersionFromPath(const std::string& path, std::string& version);
  // The text a printf format and its arguments give, however long.
  static std::string vformat(const char* format, va_list args);
};

#endif
