/*
 * Builds the export dialog, runs it modally and reports whether the user confirmed. The widgets
 * edit the caller's settings directly: a combo box's change handler stores the chosen value in its
 * field, then refreshes which controls are enabled and what the note says. A Dialog record on the
 * stack of runExportDialog ties the settings, the image's facts and the widgets together for those
 * handlers. Since edits are written at once, the settings may have changed even when the dialog
 * returns false.
 */
#include "ExportDialog.h"

#include <libgimp/gimp.h>
#include <libgimp/gimpui.h>

#include "Procedures.h"

namespace vantrel_gimp {
namespace {

struct DepthChoice {
    gint32 paletteDepth;
    const char* label;
};
constexpr DepthChoice kDepths[] = {
    {32, "32 bit: colour and team colour"},
    {16, "16 bit: RGB565 colour only"},
};

// Signal handlers keep this record's address, so it has to outlive the window. The widget pointers
// are filled in while the dialog is built, and update needs them set.
struct Dialog {
    ExportSettings& settings;
    ExportSubject subject;
    GtkWidget* palette = nullptr;
    GtkWidget* paletteLabel = nullptr;
    GtkWidget* depth = nullptr;
    GtkWidget* depthLabel = nullptr;
    GtkWidget* note = nullptr;
};

// Value and label are pointers to members, so one template serves the three record types, whose
// fields have different names.
template <typename Choices, typename Value, typename Label>
GtkWidget* combo(const Choices& choices, Value value, Label label, gint32 active) {
    GtkWidget* widget = gimp_int_combo_box_new(nullptr, 0, nullptr);
    for (const auto& choice : choices)
        gimp_int_combo_box_append(GIMP_INT_COMBO_BOX(widget), GIMP_INT_STORE_VALUE, choice.*value,
                                  GIMP_INT_STORE_LABEL, choice.*label, -1);
    // Selects by stored value, not by row: store type 9 picks the second row of its list.
    gimp_int_combo_box_set_active(GIMP_INT_COMBO_BOX(widget), active);
    return widget;
}

// What the file will carry of palette and team colour, in a line.
const char* noteFor(const ExportSettings& settings, const ExportSubject& subject) {
    // The tests run from the broadest limit to the narrowest: a store type without a palette makes
    // the depth irrelevant, and a 16-bit palette makes the channel irrelevant.
    if (!isPaletted(settings.storeType))
        return "This store type has no palette and no team colour.";
    if (settings.paletteDepth == 16) return "16-bit palette entries hold no team colour.";
    if (!subject.hasTeamColour)
        return "No \342\200\234Team colour\342\200\235 channel: no team colour.";
    // The octal escapes are the UTF-8 bytes of the curly quotation marks.
    return "Team colour from the \342\200\234Team colour\342\200\235 channel.";
}

void update(Dialog& dialog) {
    const bool paletted = isPaletted(dialog.settings.storeType);
    for (GtkWidget* widget : {dialog.palette, dialog.paletteLabel})
        gtk_widget_set_sensitive(widget, paletted);
    for (GtkWidget* widget : {dialog.depth, dialog.depthLabel})
        gtk_widget_set_sensitive(widget, paletted);
    gtk_label_set_text(GTK_LABEL(dialog.note), noteFor(dialog.settings, dialog.subject));
}

void connect(GtkWidget* widget, gint32& field, Dialog& dialog) {
    // A handler gets a single data pointer, which is taken by the Dialog, so the address of the
    // field travels on the widget itself.
    g_object_set_data(G_OBJECT(widget), "vantrel-field", &field);
    g_signal_connect(widget, "changed", G_CALLBACK(+[](GtkWidget* changed, gpointer data) {
                         auto* target = static_cast<gint32*>(
                             g_object_get_data(G_OBJECT(changed), "vantrel-field"));
                         // The field must be written before update runs, because update reads the
                         // settings and not the widgets.
                         gimp_int_combo_box_get_active(GIMP_INT_COMBO_BOX(changed), target);
                         update(*static_cast<Dialog*>(data));
                     }),
                     &dialog);
}

GtkWidget* settingsTable(Dialog& dialog) {
    ExportSettings& settings = dialog.settings;
    GtkWidget* storeType = combo(storeTypeChoices(), &StoreTypeChoice::storeType,
                                 &StoreTypeChoice::label, settings.storeType);
    dialog.palette = combo(paletteModeChoices(), &PaletteModeChoice::paletteMode,
                           &PaletteModeChoice::label, settings.paletteMode);
    dialog.depth =
        combo(kDepths, &DepthChoice::paletteDepth, &DepthChoice::label, settings.paletteDepth);
    // Connected only after combo has set the initial choice; otherwise that selection could call
    // update while the labels and the note are still null.
    connect(storeType, settings.storeType, dialog);
    connect(dialog.palette, settings.paletteMode, dialog);
    connect(dialog.depth, settings.paletteDepth, dialog);

    GtkWidget* table = gtk_table_new(3, 2, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(table), 6);
    gtk_table_set_col_spacings(GTK_TABLE(table), 6);
    gimp_table_attach_aligned(GTK_TABLE(table), 0, 0, "_Store type:", 0.0, 0.5, storeType, 1,
                              FALSE);
    // The label is kept so that update can dim it with its box. The store type's label is not, as
    // that row stays enabled.
    dialog.paletteLabel = gimp_table_attach_aligned(GTK_TABLE(table), 0, 1, "_Palette:", 0.0, 0.5,
                                                    dialog.palette, 1, FALSE);
    dialog.depthLabel = gimp_table_attach_aligned(GTK_TABLE(table), 0, 2, "Palette _depth:", 0.0,
                                                  0.5, dialog.depth, 1, FALSE);
    return table;
}

GtkWidget* ditherToggle(ExportSettings& settings) {
    GtkWidget* toggle =
        gtk_check_button_new_with_mnemonic("_Dithering (spread the rounding error)");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(toggle), settings.dither);
    // GIMP's stock handler writes TRUE or FALSE into the field. Dithering affects neither the note
    // nor the enabled controls, so update is not called.
    g_signal_connect(toggle, "toggled", G_CALLBACK(gimp_toggle_button_update), &settings.dither);
    return toggle;
}

GtkWidget* noteLabel(const char* text) {
    GtkWidget* label = gtk_label_new(text);
    gtk_misc_set_alignment(GTK_MISC(label), 0.0, 0.5);
    gimp_label_set_attributes(GTK_LABEL(label), PANGO_ATTR_STYLE, PANGO_STYLE_ITALIC, -1);
    return label;
}

}  // namespace

bool runExportDialog(ExportSettings& settings, const ExportSubject& subject) {
    Dialog dialog{settings, subject};
    GtkWidget* window = gimp_export_dialog_new("RLE sprite", kBinary, nullptr);
    GtkWidget* box = gtk_vbox_new(FALSE, 12);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    gtk_box_pack_start(GTK_BOX(gimp_export_dialog_get_content_area(window)), box, TRUE, TRUE, 0);

    gtk_box_pack_start(GTK_BOX(box), settingsTable(dialog), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), ditherToggle(settings), FALSE, FALSE, 0);
    // Starts without text; update fills it in below and again after each change of a combo box.
    dialog.note = noteLabel(nullptr);
    gtk_box_pack_start(GTK_BOX(box), dialog.note, FALSE, FALSE, 0);
    if (subject.indexed) {
        gtk_box_pack_start(
            GTK_BOX(box),
            noteLabel("Exact and automatic keep the image's colour map, in its order."), FALSE,
            FALSE, 0);
    }
    // Has to follow the creation of the table and the note, and brings both in line with the
    // starting settings before the window is shown.
    update(dialog);

    gtk_widget_show_all(window);
    // Blocks until the user responds. Cancelling or closing the window gives another response than
    // OK and so counts as a refusal.
    const bool accepted = gimp_dialog_run(GIMP_DIALOG(window)) == GTK_RESPONSE_OK;
    // Destroyed before dialog and its handlers' data go out of scope.
    gtk_widget_destroy(window);
    return accepted;
}

}  // namespace vantrel_gimp
