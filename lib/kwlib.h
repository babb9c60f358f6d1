// The support library: one chief header per family.
#pragma once

#include "lib/firmware/firmware.h"
#include "lib/flash/flash.h"
#include "lib/font/font.h"
#include "lib/hdd/hdd.h"
#include "lib/ini/ini.h"
#include "lib/lang/lang.h"
#include "lib/osdmenu/osdmenu.h"
#include "lib/path/path.h"
#include "lib/psbuffer/psbuffer.h"
#include "lib/recheader/recheader.h"
#include "lib/stringdb/stringdb.h"
#include "lib/tapcom/tapcom.h"
#include "lib/text/text.h"
#include "lib/time/time.h"
#include "lib/trace/trace.h"
