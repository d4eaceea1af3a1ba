/* Stands in for newlib's own fdlibm.h, which each of its maths files
   includes first: the configuration those files need, and names of this
   build's own (TP_NEWLIB_VARIANT is _plain or _fma), so that both builds
   link side by side and neither takes the C runtime's names. */
#pragma once

#include <math.h>
#include <stdint.h>

#define __OBSOLETE_MATH 0

#define TP_NEWLIB_JOIN2(a, b) a##b
#define TP_NEWLIB_JOIN(a, b) TP_NEWLIB_JOIN2(a, b)
#define TP_NEWLIB_NAME(name) TP_NEWLIB_JOIN(tp_newlib_##name, TP_NEWLIB_VARIANT)

#define sinf TP_NEWLIB_NAME(sinf)
#define cosf TP_NEWLIB_NAME(cosf)
#define powf TP_NEWLIB_NAME(powf)
#define __sincosf_table TP_NEWLIB_NAME(sincosf_table)
#define __inv_pio4 TP_NEWLIB_NAME(inv_pio4)
#define __powf_log2_data TP_NEWLIB_NAME(powf_log2_data)
#define __exp2f_data TP_NEWLIB_NAME(exp2f_data)
#define __math_oflowf TP_NEWLIB_NAME(math_oflowf)
#define __math_uflowf TP_NEWLIB_NAME(math_uflowf)
#define __math_may_uflowf TP_NEWLIB_NAME(math_may_uflowf)
#define __math_divzerof TP_NEWLIB_NAME(math_divzerof)
#define __math_invalidf TP_NEWLIB_NAME(math_invalidf)
