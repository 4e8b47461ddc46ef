// The site configuration the engine's tests read.
#ifndef KELDO_TESTS_MIGRATOR_MIGR_CONFIG_TEXT_H
#define KELDO_TESTS_MIGRATOR_MIGR_CONFIG_TEXT_H

namespace mt {

// Three releases of two main releases, one cloning path, three version steps,
// a chain tag and the CDE directory.
constexpr const char exampleConfig[] =
    "# site path configuration\n"
    "START_PATH_CFG\n"
    "releasetodbversion = [\n"
    "    {3.3,A3.300},\n"
    "    {3.4,A3.400},\n"
    "    {4.4,A4.400},\n"
    "    {4.4.07,A4.407},\n"
    "    {4.5,A4.500}\n"
    "]\n"
    "cloningpaths = [ {A4.400,A4.407} ]\n"
    "migrpaths = [\n"
    "    {A3.300,A3.400},\n"
    "    {A3.400,A4.400},\n"
    "    {A4.400,A4.500}\n"
    "]\n"
    "END_PATH_CFG\n"
    "CHAIN A\n"
    "CDE_FILE_PATH /srv/keldo/cde\n";

}  // namespace mt

#endif
