/*
 * Exports symbols when PLICO_BUILD is defined, as when building the library, and imports them
 * otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(PLICO_BUILD)
#  define PLICO_EXPORT Q_DECL_EXPORT
#else
#  define PLICO_EXPORT Q_DECL_IMPORT
#endif
