/*
 * Gives GErrors the plug-in's domain and copies library failures into them, so a failure can be
 * freed afterwards.
 */
#include "VantrelFailure.h"

namespace vantrel_gimp {

GQuark failureDomain() { return g_quark_from_static_string("vantrel-gimp-error-quark"); }

void setFailure(GError** error, const vantrel_error* failure) {
    g_set_error_literal(error, failureDomain(), vantrel_error_kind(failure),
                        vantrel_error_message(failure));
}

}  // namespace vantrel_gimp
