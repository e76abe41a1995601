#!/usr/bin/env python3
"""Writes the Qt Designer forms of the siren-tone dialog (377), the proximity dialog (152), the
light-sensor dialog (153) and the voice module screen (388) from the descriptions below.

    python3 screens/modules/forms/make_forms.py            # writes resources/...
    python3 screens/modules/forms/make_forms.py --check    # exit 1 when a file differs

Controls the program names by number have objectName "c<number>"; the others carry names the
views look up (toneList, slotText1, ...). Radio buttons of one choice share a QButtonGroup.
"""

import os
import sys
import xml.dom.minidom
from xml.sax.saxutils import escape

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))


# --- a small builder: every function returns the XML text of one element -------------------

def prop(name, kind, value, stdset=True):
    extra = "" if stdset else ' stdset="0"'
    return '<property name="%s"%s><%s>%s</%s></property>' % (name, extra, kind, value, kind)


def text(value):
    return prop("text", "string", escape(value))


def size(name, w, h):
    return prop(name, "size", "<width>%d</width><height>%d</height>" % (w, h))


def widget(cls, name, *children, group=None):
    inner = list(children)
    if group:
        inner.append('<attribute name="buttonGroup"><string notr="true">%s</string></attribute>'
                     % group)
    return '<widget class="%s" name="%s">%s</widget>' % (cls, name, "".join(inner))


def layout(cls, name, items, margins=None):
    """margins, when given, also sets the spacing (a tight cluster such as a spin's arrows)."""
    extra = ""
    if margins is not None:
        extra = prop("spacing", "number", margins) + "".join(
            prop("%sMargin" % side, "number", margins)
            for side in ("left", "top", "right", "bottom"))
    return '<layout class="%s" name="%s">%s%s</layout>' % (cls, name, extra, "".join(items))


def item(content, row=None, column=None, rowspan=1, colspan=1, align=None):
    where = ""
    if row is not None:
        where = ' row="%d" column="%d"' % (row, column)
        if rowspan != 1:
            where += ' rowspan="%d"' % rowspan
        if colspan != 1:
            where += ' colspan="%d"' % colspan
    if align:
        where += ' alignment="%s"' % align
    return "<item%s>%s</item>" % (where, content)


_spacers = [0]


def spacer(horizontal=True):
    _spacers[0] += 1
    return ('<spacer name="spacer%d">%s%s</spacer>' %
            (_spacers[0],
             prop("orientation", "enum", "Qt::Horizontal" if horizontal else "Qt::Vertical"),
             prop("sizeHint", "size", "<width>0</width><height>0</height>", stdset=False)))


def label(name, caption, *extra):
    return widget("QLabel", name, text(caption), *extra)


def panel(name, caption="", width=0, height=26):
    """A sunken, centred value label, one line high."""
    return widget("QLabel", name, text(caption),
                  prop("frameShape", "enum", "QFrame::Panel"),
                  prop("frameShadow", "enum", "QFrame::Sunken"),
                  prop("alignment", "set", "Qt::AlignCenter"),
                  size("minimumSize", width, 0),
                  size("maximumSize", 16777215, height))


def button(name, caption, *extra):
    return widget("QPushButton", name, text(caption), *extra)


def radio(name, caption, group):
    return widget("QRadioButton", name, text(caption), group=group)


def box(name, title, inner):
    return widget("QGroupBox", name, prop("title", "string", escape(title)), inner)


def slider(name, low, high, *extra):
    return widget("QSlider", name,
                  prop("orientation", "enum", "Qt::Horizontal"),
                  prop("minimum", "number", low), prop("maximum", "number", high),
                  prop("singleStep", "number", 1), prop("pageStep", "number", 1),
                  prop("tickPosition", "enum", "QSlider::TicksBelow"),
                  prop("tickInterval", "number", 1), *extra)


def row(name, *contents):
    return layout("QHBoxLayout", name, [item(c) for c in contents])


def form(root_class, name, title, body, groups=(), w=None, h=None):
    geometry = ""
    if w is not None:
        geometry = prop("geometry", "rect",
                        "<x>0</x><y>0</y><width>%d</width><height>%d</height>" % (w, h))
    buttongroups = ""
    if groups:
        buttongroups = "<buttongroups>%s</buttongroups>" % "".join(
            '<buttongroup name="%s"/>' % g for g in groups)
    custom = ""
    if "CToneListBox" in body:
        custom = ("<customwidgets><customwidget><class>CToneListBox</class>"
                  "<extends>QListWidget</extends><header>SirenToneDialog.h</header>"
                  "</customwidget></customwidgets>")
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            "<!-- Written by screens/modules/forms/make_forms.py; edit the description there. -->"
            '<ui version="4.0"><class>%s</class><widget class="%s" name="%s">%s%s%s</widget>'
            "%s<resources/><connections/>%s</ui>" %
            (name, root_class, name, geometry, prop("windowTitle", "string", escape(title)), body,
             custom, buttongroups))


# --- 377: siren tones -----------------------------------------------------------------------

def siren_tones():
    def slot(k):
        return box("toneBox%d" % k, "Tone %d" % k, layout("QGridLayout", "toneLayout%d" % k, [
            item(panel("slotText%d" % k, str(k), 220), 0, 0, colspan=3),
            item(button("setButton%d" % k, "Set"), 1, 0),
            item(widget("QCheckBox", "enableBox%d" % k, text("Enable")), 1, 1),
            item(button("testButton%d" % k, "Test"), 1, 2),
        ]))

    slots = layout("QGridLayout", "slotsLayout",
                   [item(slot(k), (k - 1) // 2, (k - 1) % 2) for k in range(1, 7)])
    sounds = box("soundsBox", "S&iren Sounds", layout("QVBoxLayout", "soundsLayout", [
        item(widget("CToneListBox", "toneList", size("minimumSize", 240, 300))),
    ]))
    hint = label("hint",
                 "Highlight tone and then press SET or right click.\n\n"
                 "Double click to test individual tone.",
                 prop("wordWrap", "bool", "true"))
    buttons = layout("QHBoxLayout", "buttonsLayout", [
        item(button("testAllButton", "Test A&ll")),
        item(button("stopButton", "St&op Test", prop("enabled", "bool", "false"))),
        item(spacer()),
        item(button("c1", "OK", prop("default", "bool", "true"))),
        item(button("c2", "Cancel")),
    ])
    body = layout("QGridLayout", "dialogLayout", [
        item(sounds, 0, 0),
        item(slots, 0, 1, rowspan=2),
        item(hint, 1, 0),
        item(buttons, 2, 0, colspan=2),
    ])
    return form("QWidget", "Dialog377", "SIREN TONE PROGRAMMING", body)


# --- 152: proximity sensor levels -------------------------------------------------------------

def proximity():
    def column(name, title, down, up, bar, level, picture):
        return box(name, title, layout("QVBoxLayout", name + "Layout", [
            item(row(name + "Buttons", button("c%d" % down, "<<DECREASE"),
                     button("c%d" % up, "INCREASE>>"))),
            item(widget("QProgressBar", "c%d" % bar, prop("minimum", "number", 0),
                        prop("maximum", "number", 31), prop("textVisible", "bool", "false"))),
            item(row(name + "LevelRow", label(name + "LevelCaption", "Level:"),
                     panel("c%d" % level, "", 48), spacer(),
                     widget("QLabel", "c%d" % picture, size("minimumSize", 48, 48),
                            prop("alignment", "set", "Qt::AlignCenter")))),
        ]))

    body = layout("QGridLayout", "dialogLayout", [
        item(column("warningBox", "Warning", 1809, 1810, 1813, 1807, 1815), 0, 0),
        item(column("alarmBox", "Alarm", 1811, 1812, 1814, 1808, 1816), 0, 1),
        item(row("bottomRow", label("zoneCaption", "Zone byte:"), panel("c2126", "", 40),
                 spacer(), button("c1135", "DONE", prop("default", "bool", "true"))), 1, 0,
             colspan=2),
    ])
    return form("QWidget", "Dialog152", "Proximity Sensor Programming", body)


# --- 153: light sensor ----------------------------------------------------------------------

def light_sensor():
    state = box("stateBox", "State", row("stateRow",
                                         radio("c1040", "on", "modeGroup"),
                                         radio("c1041", "on w/o postpark illum.", "modeGroup"),
                                         radio("c1042", "off", "modeGroup")))
    duration = row("durationRow",
                   label("durationCaption", "headlight duration(sec)\nafter ignition is off"),
                   widget("QSpinBox", "c1038", prop("minimum", "number", 1),
                          prop("maximum", "number", 255),
                          prop("alignment", "set", "Qt::AlignCenter"),
                          size("minimumSize", 64, 0)))
    value_labels = [panel("c%d" % i, "", 44) for i in (1480, 1481, 1482)]
    activation = box("activationBox", "Activation", layout("QGridLayout", "activationLayout", [
        item(label("note", "Note: Select 'Threshold' before adjusting 'Tuning'.",
                   prop("alignment", "set", "Qt::AlignCenter")), 0, 0, colspan=4),
        item(label("thresholdCaption", "Threshold:"), 1, 0),
        item(radio("c1043", "lighter", "thresholdGroup"), 1, 1),
        item(radio("c1044", "twilight", "thresholdGroup"), 1, 2),
        item(radio("c1045", "darker", "thresholdGroup"), 1, 3),
        item(label("tuningCaption", "Tuning:"), 2, 0),
        item(slider("c1127", 120, 160, size("minimumSize", 130, 0)), 2, 1),
        item(slider("c1128", 106, 134, size("minimumSize", 130, 0)), 2, 2),
        item(slider("c1129", 80, 120, size("minimumSize", 130, 0)), 2, 3),
        item(label("lighterEnd", "<<lighter"), 3, 1, align="Qt::AlignLeft"),
        item(label("darkerEnd", "darker>>"), 3, 3, align="Qt::AlignRight"),
        item(label("valueCaption", "Value:"), 4, 0),
        item(value_labels[0], 4, 1, align="Qt::AlignHCenter"),
        item(value_labels[1], 4, 2, align="Qt::AlignHCenter"),
        item(value_labels[2], 4, 3, align="Qt::AlignHCenter"),
    ]))
    buttons = row("buttonsRow", spacer(), button("c1136", "OK"), button("c1137", "Cancel"))
    body = layout("QVBoxLayout", "dialogLayout", [
        item(row("topRow", state, duration)),
        item(activation),
        item(buttons),
    ])
    return form("QWidget", "Dialog153", "Duskeye", body, ["modeGroup", "thresholdGroup"])


# --- 388: voice module screen ---------------------------------------------------------------

def voice():
    words = layout("QGridLayout", "wordsLayout", [
        item(row("wordRow%d" % i, label("wordCaption%d" % i, "Word %d:" % i),
                 panel("word%d" % i, "", 56)), i // 4, i % 4)
        for i in range(8)
    ])
    arrow = size("maximumSize", 20, 13)
    level_spin = widget("QWidget", "c1913", size("maximumSize", 20, 26),
                        layout("QVBoxLayout", "levelSpinLayout", [
                            item(widget("QToolButton", "c1913_up", arrow,
                                        prop("arrowType", "enum", "Qt::UpArrow"))),
                            item(widget("QToolButton", "c1913_down", arrow,
                                        prop("arrowType", "enum", "Qt::DownArrow"))),
                        ], margins=0))
    level = box("levelBox", "Level", layout("QVBoxLayout", "levelLayout", [
        item(row("levelRow", panel("levelText", "OFF", 56), level_spin, spacer())),
        item(spacer(False)),
    ]))
    volume = box("volumeBox", "Volume", layout("QGridLayout", "volumeLayout", [
        item(label("internalCaption", "Internal:"), 0, 0),
        item(slider("c1906", 1, 4, size("minimumSize", 140, 0)), 0, 1),
        item(label("externalCaption", "External:"), 1, 0),
        item(slider("c1907", 1, 4, size("minimumSize", 140, 0)), 1, 1),
    ]))
    choice = box("choiceBox", "Mode", layout("QVBoxLayout", "choiceLayout", [
        item(radio("choice%d" % i, "Mode %d" % (i + 1), "choiceGroup")) for i in range(4)
    ]))
    test_captions = ["Sound 1", "Sound 2", "Sound 3", "Sound 4", "Variable sound", "Sound 5",
                     "Message A", "Message B"]
    tests = layout("QGridLayout", "testChoiceLayout", [
        item(radio("c%d" % (1898 + i), caption, "testGroup"), i % 4, i // 4)
        for i, caption in enumerate(test_captions)
    ])
    message = layout("QVBoxLayout", "messageLayout", [
        item(label("c1908", "Message:")),
        item(widget("QListWidget", "messageList", size("minimumSize", 160, 90),
                    size("maximumSize", 220, 110))),
    ])
    sound = layout("QVBoxLayout", "soundLayout", [
        item(label("c1380", "Sound:")),
        item(slider("c1449", 0, 31, size("minimumSize", 160, 0))),
        item(spacer(False)),
    ])
    test = box("testBox", "Test", row("testRow",
                                      tests, message, sound,
                                      button("c1892", "&Test")))
    buttons = row("buttonsRow", spacer(), button("c1573", "&Program"),
                  button("c1418", "Program && C&lose"), button("c1572", "&Close"))
    body = layout("QVBoxLayout", "formLayout", [
        item(box("wordsBox", "Module Memory", words)),
        item(row("settingsRow", level, volume, choice)),
        item(test),
        item(spacer(False)),
        item(buttons),
    ])
    return form("QWidget", "Form388", "IgnaraVoice 4", body, ["choiceGroup", "testGroup"],
                w=760, h=470)


def pretty(content):
    """One element a line, indented by one blank a level, as the other forms are."""
    text = xml.dom.minidom.parseString(content).toprettyxml(indent=" ", encoding="UTF-8")
    lines = [line for line in text.decode("utf-8").splitlines() if line.strip()]
    return "\n".join(lines).replace("?><!--", "?>\n<!--", 1) + "\n"


FILES = {
    "resources/dialogs/377.ui": siren_tones,
    "resources/dialogs/152.ui": proximity,
    "resources/dialogs/153.ui": light_sensor,
    "resources/forms/388.ui": voice,
}


def main():
    check = "--check" in sys.argv[1:]
    differ = []
    for relative, build in FILES.items():
        _spacers[0] = 0
        content = pretty(build())
        path = os.path.join(ROOT, relative)
        if check:
            try:
                with open(path, encoding="utf-8") as f:
                    if f.read() != content:
                        differ.append(relative)
            except OSError:
                differ.append(relative)
        else:
            with open(path, "w", encoding="utf-8") as f:
                f.write(content)
    if differ:
        print("out of date (run %s): %s" % (sys.argv[0], ", ".join(differ)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
