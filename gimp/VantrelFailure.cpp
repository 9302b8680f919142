#include "VantrelFailure.h"

namespace vantrel_gimp {

GQuark failureDomain() { return g_quark_from_static_string("vantrel-gimp-error-quark"); }

void setFailure(GError** error, const vantrel_error* failure) {
    // A refusal of the system says why, as GIMP's own messages do.
    const int reason = vantrel_error_system_error(failure);
    if (reason != 0)
        g_set_error(error, failureDomain(), vantrel_error_kind(failure), "%s (%s)", vantrel_error_message(failure),
                    g_strerror(reason));
    else
        g_set_error_literal(error, failureDomain(), vantrel_error_kind(failure), vantrel_error_message(failure));
}

}  // namespace vantrel_gimp
