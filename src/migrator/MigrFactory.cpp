/*
 * Hands out the engine's interfaces: the migrator, or the one stored in its place, the
 * configuration's keyword reader and the debug mode's dispatcher.
 */
#include "migrator/MigrFactory.h"

#include "platform/log/MigrDbgDispatch.h"
#include "migrator/MigrConfig.h"
#include "migrator/Migrator.h"

namespace {
// Null until setItfInstance stores an interface.
MigrItf* itfInstance_g = nullptr;
}

MigrItf* MigrFactory::getItfInstance() { return itfInstance_g != nullptr ? itfInstance_g : Migrator::getInstance(); }

void MigrFactory::setItfInstance(MigrItf* itf) { itfInstance_g = itf; }

MigrFileItf* MigrFactory::getFileInstance() { return MigrConfig::getFileInstance(); }

MigrDbgItf* MigrFactory::getDbgInstance() { return MigrDbgDispatch::getInstance(); }
