/*
 * Exports kestrel symbols when building the library and imports them everywhere else.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(KESTREL_BUILD)
#  define KESTREL_EXPORT Q_DECL_EXPORT
#else
#  define KESTREL_EXPORT Q_DECL_IMPORT
#endif
