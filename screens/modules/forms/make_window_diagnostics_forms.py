#!/usr/bin/env python3
"""Writes the .ui files of the window-module screen, the diagnostics screen and its test order
dialog, with the form writer of the monitor screens:

    screens/modules/forms/make_window_diagnostics_forms.py

rewrites resources/forms/{390,395}.ui and resources/dialogs/203.ui.
"""

import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "monitor_forms", os.path.join(HERE, "..", "..", "monitor", "forms", "make_forms.py"))
_monitor_forms = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_monitor_forms)
ROOT, Form = _monitor_forms.ROOT, _monitor_forms.Form

BIG_BOLD = "<pointsize>14</pointsize><bold>true</bold>"
BOLD = "<pointsize>11</pointsize><bold>true</bold>"


def push(f, id_, x, y, w, h, text, enabled=True):
    props = [("text", "string", text)]
    if not enabled:
        props.append(("enabled", "bool", "false"))
    f.add("QPushButton", "c%d" % id_, x, y, w, h, props)


def common_buttons(f, y):
    push(f, 1573, 430, y, 110, 30, "&Program")
    push(f, 1418, 548, y, 110, 30, "Program && C&lose")
    push(f, 1572, 666, y, 104, 30, "&Close")


def glidera_form():
    f = Form("Form390", "Glidera 4", 780, 480)
    f.group("moduleGroup", 10, 8, 370, 74, "Window Module")
    f.group("settingsGroup", 10, 88, 370, 330, "Module Settings")
    f.group("switchGroup", 390, 8, 380, 246, "Window Switch Programming")
    f.group("testGroup", 390, 260, 380, 158, "Test Window Output")

    f.label("channelLabel", 22, 42, 120, 22, "Module channel:")
    f.add("QComboBox", "c1400", 146, 38, 100, 28, [])

    f.label("firstLabel", 22, 116, 250, 20, "Motor current limit (of full scale):")
    f.add("QSlider", "c1401", 22, 140, 270, 32, [("orientation", "enum", "Qt::Horizontal")])
    f.text(1403, 300, 142, 66, 26, "0.000")
    f.label("secondLabel", 22, 190, 250, 20, "Obstruction sensitivity (of full scale):")
    f.add("QSlider", "c1402", 22, 214, 270, 32, [("orientation", "enum", "Qt::Horizontal")])
    f.text(1404, 300, 216, 66, 26, "0.000")

    f.group("optionGroup", 22, 266, 346, 64, "One-touch down")
    for id_, x, text in [(1405, 40, "Disabled"), (1406, 200, "Enabled")]:
        f.add("QRadioButton", "c%d" % id_, x, 292, 140, 26, [("text", "string", text)])
    f.label("settingsHint", 22, 340, 346, 70,
            "Program writes these settings into the module of the chosen channel.",
            align="Qt::AlignLeft|Qt::AlignTop")

    f.add("QLabel", "c1407", 402, 34, 356, 120, [
        ("text", "string", ""),
        ("wordWrap", "bool", "true"),
        ("alignment", "set", "Qt::AlignLeft|Qt::AlignTop"),
        ("frameShape", "enum", "QFrame::Panel"),
        ("frameShadow", "enum", "QFrame::Sunken"),
        ("margin", "number", "6"),
    ])
    f.label("reportedLabel", 402, 166, 150, 24, "Channel reported:")
    f.text(1408, 556, 164, 202, 28, "")
    push(f, 1409, 402, 206, 170, 34, "PROGRAM")
    push(f, 1410, 588, 206, 170, 34, "DONE")

    tests = [(1411, "Roll Up"), (1412, "Roll Down"), (1413, "Stop"),
             (1414, "Auto Up"), (1415, "Auto Down")]
    for i, (id_, text) in enumerate(tests):
        row, col = divmod(i, 3)
        push(f, id_, 402 + col * 120, 288 + row * 44, 112, 34, text)
    f.label("testHint", 402, 380, 356, 32,
            "Each button drives the window of the chosen channel.",
            align="Qt::AlignLeft|Qt::AlignTop")

    common_buttons(f, 438)
    return f


def diagnostics_form():
    f = Form("Form395", "Diagnostics", 780, 480)
    f.group("testGroup", 10, 8, 760, 300, "Current Test")
    f.group("sequenceGroup", 10, 316, 370, 156, "Sequence")
    f.group("verdictGroup", 390, 316, 380, 156, "Result")

    def label(id_, y, h, font):
        f.add("CLampLabel", "c%d" % id_, 24, y, 732, h, [
            ("text", "string", ""),
            ("alignment", "set", "Qt::AlignCenter"),
            ("wordWrap", "bool", "true"),
            ("frameShape", "enum", "QFrame::Box"),
            ("frameShadow", "enum", "QFrame::Plain"),
            ("font", "font", font),
        ])

    label(1026, 36, 60, BIG_BOLD)
    label(1027, 108, 90, BOLD)
    label(1028, 208, 88, BOLD)

    push(f, 1015, 22, 344, 168, 40, "Start")
    push(f, 1016, 200, 344, 168, 40, "Test &Order...")
    push(f, 1014, 22, 396, 168, 40, "&Previous Test", enabled=False)
    push(f, 1012, 200, 396, 168, 40, "&Next Test", enabled=False)

    push(f, 1013, 402, 344, 356, 40, "&Output Command", enabled=False)
    push(f, 1010, 402, 396, 172, 40, "P&ass", enabled=False)
    push(f, 1011, 586, 396, 172, 40, "&Fail", enabled=False)
    f.label("verdictHint", 402, 440, 356, 26,
            "Output tests wait for your verdict.", align="Qt::AlignLeft|Qt::AlignVCenter")
    return f


def order_dialog():
    f = Form("Dialog203", "Diagnostics Orvel Test Order", 400, 300)
    f.add("QListWidget", "c1422", 10, 10, 220, 280, [])
    push(f, 1, 240, 10, 150, 30, "OK")
    push(f, 2, 240, 46, 150, 30, "Cancel")
    push(f, 1423, 240, 110, 150, 30, "Move Test &Up")
    push(f, 1424, 240, 146, 150, 30, "Move Test &Down")
    push(f, 1426, 240, 260, 150, 30, "&Restore Default Order")
    return f


def main():
    forms = os.path.join(ROOT, "resources", "forms")
    dialogs = os.path.join(ROOT, "resources", "dialogs")
    glidera_form().write(os.path.join(forms, "390.ui"))
    diagnostics_form().write(os.path.join(forms, "395.ui"))
    order_dialog().write(os.path.join(dialogs, "203.ui"))


if __name__ == "__main__":
    main()
