// The four-character tags of the node's CDE parameter profiles and of the
// archive that carries them. They are site values: the ones here stand in
// until a site configures its own.
#ifndef KELDO_MIGRATOR_MIGRCDETAGS_H
#define KELDO_MIGRATOR_MIGRCDETAGS_H

// The archive of profiles: "<tag>nnnn.tar", 12 characters.
constexpr const char* cdeArchiveTag = "CDEA";
constexpr const char* cdeMediaGatewayTag = "CDMG";
constexpr const char* cdeFirstDtmfTag = "CDT1";
constexpr const char* cdeSecondDtmfTag = "CDT2";
constexpr const char* cdeFurtherProfileTag = "CDPF";
// The ISDN profile, which holds the user ports' "defaultISDNCodec".
constexpr const char* cdeIsdnTag = "CDIS";

#endif
