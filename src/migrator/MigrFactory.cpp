#include "migrator/MigrFactory.h"

#include "debug/MigrDbgDispatch.h"
#include "migrator/MigrConfig.h"
#include "migrator/Migrator.h"

MigrItf* MigrFactory::getItfInstance() { return Migrator::getInstance(); }

MigrFileItf* MigrFactory::getFileInstance() { return MigrConfig::getFileInstance(); }

MigrDbgItf* MigrFactory::getDbgInstance() { return MigrDbgDispatch::getInstance(); }
