// The support library: one chief header per family.
#pragma once

#if __has_include("lib/ini/ini.h")
#include "lib/ini/ini.h"
#endif
#if __has_include("lib/lang/lang.h")
#include "lib/lang/lang.h"
#endif
#if __has_include("lib/path/path.h")
#include "lib/path/path.h"
#endif
#if __has_include("lib/hdd/hdd.h")
#include "lib/hdd/hdd.h"
#endif
#if __has_include("lib/text/text.h")
#include "lib/text/text.h"
#endif
#if __has_include("lib/stringdb/stringdb.h")
#include "lib/stringdb/stringdb.h"
#endif
#if __has_include("lib/time/time.h")
#include "lib/time/time.h"
#endif
#if __has_include("lib/firmware/firmware.h")
#include "lib/firmware/firmware.h"
#endif
#if __has_include("lib/tapcom/tapcom.h")
#include "lib/tapcom/tapcom.h"
#endif
#if __has_include("lib/trace/trace.h")
#include "lib/trace/trace.h"
#endif
#if __has_include("lib/recheader/recheader.h")
#include "lib/recheader/recheader.h"
#endif
#if __has_include("lib/psbuffer/psbuffer.h")
#include "lib/psbuffer/psbuffer.h"
#endif
#if __has_include("lib/osdmenu/osdmenu.h")
#include "lib/osdmenu/osdmenu.h"
#endif
#if __has_include("lib/font/font.h")
#include "lib/font/font.h"
#endif
