#!/usr/bin/env python3
"""Writes the .ui files of the remote dialogs: remote programming (137), the button-assignment
dialogs (138, 139, 140, 194) and the dealer-remote dialog (195).

The dialogs are laid out on a fixed grid; their rows repeat, so they are described here and
generated rather than drawn by hand:

    python3 screens/remotes/forms/make_forms.py            # rewrites resources/dialogs/*.ui
    python3 screens/remotes/forms/make_forms.py --check    # exit 1 when a file differs
"""

import os
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))
DIALOGS = os.path.join(ROOT, "resources", "dialogs")

# Control numbers the views look up (see screens/remotes/views).
COUNT, INSTRUCTION, ERASE = 1133, 1134, 1135
NEW = [1136, 1137, 1138]
DEMO = [1139, 1140, 1141]
SLOT_PICTURE = [1142, 1143, 1144]
ROW_PICTURE_FIRST = 1160
FACTORY_RESET, USER_RESET, SAVE_DEFAULTS = 1180, 1181, 1182
BANK_LABEL_FIRST = 1190


def drop_down_id(row):
    """Row 0 is 1098; 1099 is skipped."""
    return 1098 if row == 0 else 1099 + row


class Dialog:
    def __init__(self, template, title, width, height):
        self.template = template
        self.ui = ET.Element("ui", version="4.0")
        ET.SubElement(self.ui, "class").text = "Dialog%d" % template
        self.root = ET.SubElement(self.ui, "widget", {"class": "QWidget",
                                                      "name": "Dialog%d" % template})
        self._geometry(self.root, 0, 0, width, height)
        self._property(self.root, "windowTitle", "string", title)
        self.custom = {}

    @staticmethod
    def _property(widget, name, kind, value):
        prop = ET.SubElement(widget, "property", name=name)
        ET.SubElement(prop, kind).text = value
        return prop

    @staticmethod
    def _geometry(widget, x, y, w, h):
        rect = ET.SubElement(ET.SubElement(widget, "property", name="geometry"), "rect")
        for tag, value in (("x", x), ("y", y), ("width", w), ("height", h)):
            ET.SubElement(rect, tag).text = str(value)

    def widget(self, cls, name, x, y, w, h, **props):
        widget = ET.SubElement(self.root, "widget", {"class": cls, "name": name})
        self._geometry(widget, x, y, w, h)
        for key, (kind, value) in props.items():
            self._property(widget, key, kind, value)
        return widget

    def label(self, name, x, y, w, h, text, **props):
        return self.widget("QLabel", name, x, y, w, h, text=("string", text), **props)

    def button(self, id_, x, y, w, h, text, **props):
        return self.widget("QPushButton", "c%d" % id_, x, y, w, h, text=("string", text), **props)

    def group(self, name, x, y, w, h, title):
        return self.widget("QGroupBox", name, x, y, w, h, title=("string", title))

    def picture(self, id_, x, y, w, h):
        return self.widget("QLabel", "c%d" % id_, x, y, w, h,
                           alignment=("set", "Qt::AlignCenter"))

    def vertical_label(self, id_, x, y, w, h, text):
        self.custom["CVerticalLabel"] = "QLabel"
        return self.widget("CVerticalLabel", "c%d" % id_, x, y, w, h, text=("string", text))

    def text(self):
        if self.custom:
            widgets = ET.SubElement(self.ui, "customwidgets")
            for cls, base in sorted(self.custom.items()):
                entry = ET.SubElement(widgets, "customwidget")
                ET.SubElement(entry, "class").text = cls
                ET.SubElement(entry, "extends").text = base
                ET.SubElement(entry, "header").text = "RemoteDialogs.h"
        ET.SubElement(self.ui, "resources")
        ET.SubElement(self.ui, "connections")
        ET.indent(self.ui, space=" ")
        return '<?xml version="1.0" encoding="UTF-8"?>\n' + ET.tostring(
            self.ui, encoding="unicode") + "\n"


def remote_programming():
    d = Dialog(137, "Remote Programming", 560, 400)
    d.group("instructionGroup", 10, 8, 540, 80, "Instruction")
    d.label("c%d" % INSTRUCTION, 22, 30, 516, 50, "", wordWrap=("bool", "true"),
            alignment=("set", "Qt::AlignLeft|Qt::AlignTop"))
    d.group("countGroup", 10, 96, 540, 60, "Remotes Currently Programmed")
    d.label("countLabel", 22, 122, 50, 24, "Count:")
    d.widget("QLineEdit", "c%d" % COUNT, 76, 120, 50, 26, readOnly=("bool", "true"),
             alignment=("set", "Qt::AlignCenter"), focusPolicy=("enum", "Qt::NoFocus"))
    d.button(ERASE, 372, 119, 164, 28, "Erase all Remotes")
    d.group("newGroup", 10, 164, 540, 182, "Program New Remote")
    for slot in range(3):
        x = 22 + slot * 176
        d.picture(SLOT_PICTURE[slot], x, 188, 164, 60)
        d.button(NEW[slot], x + 22, 256, 120, 28, "New")
        d.button(DEMO[slot], x + 22, 292, 120, 28, "Btn-1", visible=("bool", "false"))
    d.button(1, 450, 358, 100, 30, "Done", default=("bool", "true"))
    return d


def assignment_buttons(d, y, width):
    d.button(FACTORY_RESET, 16, y, 120, 42, "Factory Reset")
    d.button(USER_RESET, 146, y, 100, 42, "User\nReset")
    d.button(SAVE_DEFAULTS, 256, y, 180, 42, "Save As User Default")
    d.button(1, width - 116, y, 100, 42, "Done", default=("bool", "true"))


def row(d, index, x, y, combo_width=220):
    d.picture(ROW_PICTURE_FIRST + index, x, y, 104, 40)
    d.widget("QComboBox", "c%d" % drop_down_id(index), x + 112, y + 7, combo_width, 26)


def rows_in_two_columns(template, title, count):
    per_column = (count + 1) // 2
    width = 724
    d = Dialog(template, title, width, 16 + per_column * 48 + 58)
    for index in range(count):
        column, line = divmod(index, per_column)
        row(d, index, 16 + column * 356, 16 + line * 48)
    assignment_buttons(d, 16 + per_column * 48, width)
    return d


def five_button():
    width = 752
    d = Dialog(138, "5-Button Remote Programming", width, 16 + 2 * 206 + 58)
    for bank in range(4):
        column, line = bank % 2, bank // 2
        x, y = 12 + column * 368, 10 + line * 206
        d.widget("QFrame", "bankFrame%d" % bank, x, y, 358, 198,
                 frameShape=("enum", "QFrame::StyledPanel"),
                 frameShadow=("enum", "QFrame::Sunken"))
        d.vertical_label(BANK_LABEL_FIRST + bank, x + 4, y + 6, 24, 186, "Bank %d" % bank)
        for i in range(4):
            row(d, 4 * bank + i, x + 34, y + 8 + i * 46, combo_width=204)
    assignment_buttons(d, 16 + 2 * 206, width)
    return d


def dealer_remote():
    labels = ["Arm & Lock", "Disarm & Unlock"] + ["not used"] * 8
    width = 560
    d = Dialog(195, "Dealer Remote Assignments", width, 392)
    d.label("dealerTitle", 16, 12, width - 32, 30, "DEALER REMOTE",
            alignment=("set", "Qt::AlignCenter"),
            styleSheet=("string", "font-size: 16pt; font-weight: bold;"))
    d.label("dealerNote", 16, 46, width - 32, 22, "This remote cannot change button assignments.",
            alignment=("set", "Qt::AlignCenter"))
    for index, text in enumerate(labels):
        column, line = divmod(index, 5)
        x, y = 16 + column * 272, 80 + line * 48
        d.picture(ROW_PICTURE_FIRST + index, x, y, 104, 40)
        d.label("dealerRow%d" % index, x + 112, y + 10, 148, 22, text)
    d.button(1, width - 116, 340, 100, 34, "Done", default=("bool", "true"))
    return d


def dialogs():
    return [
        remote_programming(),
        five_button(),
        rows_in_two_columns(139, "4-Button Remote Programming", 10),
        rows_in_two_columns(140, "3-Button Remote Programming", 6),
        rows_in_two_columns(194, "4-Button Remote Programming", 10),
        dealer_remote(),
    ]


def main():
    check = "--check" in sys.argv[1:]
    differ = []
    for dialog in dialogs():
        path = os.path.join(DIALOGS, "%d.ui" % dialog.template)
        text = dialog.text()
        if check:
            with open(path, encoding="utf-8") as f:
                if f.read() != text:
                    differ.append(path)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    for path in differ:
        print("differs from its description: %s" % path)
    return 1 if differ else 0


if __name__ == "__main__":
    sys.exit(main())
