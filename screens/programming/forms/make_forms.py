#!/usr/bin/env python3
"""Writes the Qt Designer forms of the programming screens and of the remote starter settings
dialog from the compact descriptions below.

    python3 screens/programming/forms/make_forms.py            # writes resources/...
    python3 screens/programming/forms/make_forms.py --check    # exit 1 when a file differs

Conventions the views rely on:
  - a control the program names by number has objectName "c<number>";
  - every radio button carries the properties radioGroup (the first id of its group) and
    radioIndex (its value); buttons the program does not name are called "r<first>_<index>";
    each group is a QButtonGroup "g<first>";
  - a label that belongs to a row the program does not name carries labelFor (the first id of
    the row's control) and follows that control's visibility;
  - a spin is a small QWidget "c<id>" with the arrow buttons "c<id>_up" and "c<id>_down".
"""

import os
import sys
from xml.sax.saxutils import escape

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", "..", ".."))


# --- descriptions -------------------------------------------------------------------------

class Radio:
    def __init__(self, label, text, buttons):
        self.label, self.text, self.buttons = label, text, buttons  # buttons: [(id|None, caption)]


class Check:
    def __init__(self, id, text, label=None, label_text=""):
        self.id, self.text, self.label, self.label_text = id, text, label, label_text


class Integer:
    def __init__(self, label, text, entry, spin):
        self.label, self.text, self.entry, self.spin = label, text, entry, spin


class Shown:
    def __init__(self, label, text, value, button=None, button_text=""):
        self.label, self.text, self.value = label, text, value
        self.button, self.button_text = button, button_text


class Slider:
    def __init__(self, label, text, slider, value, low, high, tick, ends, unit):
        self.label, self.text, self.slider, self.value = label, text, slider, value
        self.low, self.high, self.tick, self.ends, self.unit = low, high, tick, ends, unit


class Label:
    def __init__(self, id, text):
        self.id, self.text = id, text


class Buttons:
    def __init__(self, buttons):
        self.buttons = buttons  # [(id, caption)]


def R2(label, text, first, second=None, off="Off", on="On"):
    return Radio(label, text, [(first, off), (second, on)])


INPUTS = [
    R2(1836, "Door input", 1059, 1060, "Negative", "Positive"),
    R2(1839, "Trunk input", 1061, 1062, "Negative", "Positive"),
    R2(1842, "Hood input", 1063, 1064, "Negative", "Positive"),
    R2(None, "Ignition-controlled door locks", 1084),
]

AUX_TYPES = ["Latched", "Timed", "Pulsed"]

# Sizes that let two columns of groups fit the 800 x 600 main window at the usual font.
LABEL_MIN, LABEL_MAX = 130, 180
GROUP_MARGINS = (8, 4, 8, 4)
ROW_SPACING = 2
FORM_MARGINS = (6, 4, 6, 4)
PROGRAM_BUTTONS = [(1573, "&Program"), (1418, "Program && C&lose"), (1572, "&Close")]

FORMS = {}

FORMS[382] = ("Installer Programming", [
    [("Inputs", INPUTS),
     ("Outputs", [
         R2(None, "Horn/siren output", 1069, None, "Siren", "Horn"),
         R2(1841, "Starter interrupt", 1086, 1087),
         R2(1850, "Auxiliary Output Auto Activation", 1065, 1066),
     ]),
     ("Window control", [
         Check(1430, "ENABLED", 1700, "Window roll-up"),
         Buttons([(1058, "&Test Windows"), (1068, "&Window Module...")]),
     ])],
    [("Auxiliary outputs", [
        Radio(1690, "Auxiliary Output A Type", list(zip([1073, 1074, 1075], AUX_TYPES))),
        R2(1694, "Aux A follows remote start", 1088, 1089),
        Radio(1693, "Auxiliary Output B Type", list(zip([1076, 1077, 1078], AUX_TYPES))),
        R2(1697, "Aux B follows remote start", 1090, 1091),
        Radio(1845, "Auxiliary Output C Type", list(zip([1079, 1080, 1081], AUX_TYPES))),
    ]),
     ("Values", [Integer(1687, "Alarm duration (seconds)", 1932, 1072)]),
     ("Tachometer", [Shown(1698, "Learned value", 1342, 1067, "&Learn")])],
])

FORMS[380] = ("Installer Programming", [
    [("Inputs", INPUTS),
     ("Arming and outputs", [
         R2(1846, "Passive arming", 1068, 1092),
         R2(None, "Horn/siren output", 1069, None, "Siren", "Horn"),
         R2(1841, "Starter interrupt", 1086, 1087),
         R2(1854, "Comfort closing", 1093, 1094),
     ]),
     ("Tachometer", [Shown(1848, "Learned value", 1342, 1067, "&Learn")])],
    [("Auxiliary outputs", [
        Label(1862, "Outputs of the second stage follow the choices below."),
        R2(1850, "Auxiliary Output Auto Activation", 1065, 1066),
        Radio(1690, "Auxiliary Output A Type", list(zip([1073, 1074, 1075], AUX_TYPES))),
        R2(1694, "Aux A follows remote start", 1088, 1089),
        Radio(1693, "Auxiliary Output B Type", list(zip([1076, 1077, 1078], AUX_TYPES))),
        R2(1697, "Aux B follows remote start", 1090, 1091),
        Radio(1845, "Auxiliary Output C Type", list(zip([1079, 1080, 1081], AUX_TYPES))),
    ]),
     ("Values", [
         Integer(1687, "Alarm duration (seconds)", 1932, 1072),
         Integer(1968, "Crank time (tenths of a second)", 1970, 1334),
     ]),
     ("Remote start", [
        R2(1849, "Engine type", 1082, 1083, "Gasoline", "Diesel"),
        R2(1852, "Timed start", 1095, 1096),
        Slider(1515, "Glow plug wait (seconds)", 1508, 1351, 0, 150, 10,
               [(1975, "0.00"), (1972, "1.50")], (1971, "s")),
        Slider(1976, "Starter pulse (seconds)", 1509, 1352, 0, 150, 10,
               [(1973, "0.00"), (1974, "1.50")], None),
    ])],
])

FORMS[392] = ("Installer Programming", [
    [("Inputs", INPUTS),
     ("Arming and outputs", [
         R2(1846, "Passive arming", 1068, 1092),
         R2(1877, "Arming from door trigger", 1069, 1093),
         R2(1847, "Horn/siren output", 1071, 1095, "Siren", "Horn"),
         R2(1878, "Siren chirps", 1070, 1094),
         R2(1841, "Starter interrupt", 1086, 1087),
         R2(1851, "Dome light supervision", 1067, 1079),
     ])],
    [("Auxiliary outputs", [
        Radio(1850, "Auxiliary Output Auto Activation",
              [(1065, "On"), (1066, "Off"), (4025, "Disarm"), (4026, "Never")]),
        Radio(1690, "Auxiliary Output A Type", list(zip([1073, 1074, 1075], AUX_TYPES))),
        Check(4009, "Aux A output inverted", 4010, "Polarity"),
        Check(4012, "Aux A output normal", 4013, "Polarity"),
        Radio(1693, "Auxiliary Output B Type", list(zip([1076, 1077, 1078], AUX_TYPES))),
        R2(1694, "Aux A follows remote start", 1088, 1089),
        R2(4028, "Trunk release on disarm", 4029, 4030),
        R2(1852, "Remote start lockout", 1080, 1081, "On", "Off"),
    ]),
     ("Values", [Integer(1687, "Alarm duration (seconds)", 1932, 1072)])],
])

FORMS[4002] = ("Installer Programming", [
    [("Inputs", INPUTS),
     ("Outputs", [
         R2(None, "Horn/siren output", 1069, None, "Siren", "Horn"),
         R2(1854, "Comfort closing", 1093, 1094),
         R2(1849, "Engine type", 1082, 1083, "Gasoline", "Diesel"),
         R2(1852, "Timed start", 1095, 1096),
         R2(4039, "Shock sensor bypass with remote start", 4041, 4042),
         R2(4040, "Hood pin supervision", 4043, 4044),
         R2(4046, "Keyless entry only", 4047, 4048),
         R2(4051, "Service mode", 4052, 4053),
     ]),
     ("Tachometer", [Shown(1848, "Learned value", 1342, 1067, "&Learn")])],
    [("Auxiliary outputs", [
        Label(1862, "Outputs of the second stage follow the choices below."),
        Radio(1850, "Auxiliary Output Auto Activation",
              [(1065, "Arm"), (1066, "Both"), (None, "Disarm"), (None, "Never")]),
        Radio(1690, "Auxiliary Output A Type", list(zip([1073, 1074, 1075], AUX_TYPES))),
        Check(4009, "Aux A output inverted"),
        Check(4012, "Aux A output normal"),
        Radio(None, "Auxiliary Output B Type", list(zip([4019, 4020, 4021], AUX_TYPES))),
        Check(4015, "Aux B output inverted"),
        Check(4016, "Aux B output normal"),
        Radio(1845, "Auxiliary Output C Type", list(zip([4022, 4023, 4024], AUX_TYPES))),
        Check(4017, "Aux C output inverted"),
        Check(4018, "Aux C output normal"),
    ]),
     ("Values", [
         Integer(1687, "Alarm duration (seconds)", 1932, 1072),
         Integer(None, "Door lock pulse (tenths of a second)", 4036, 4035),
         Integer(4050, "Aux C pulse (tenths of a second)", 4038, 4037),
         Integer(None, "Crank time (tenths of a second)", 1970, 1334),
     ])],
])

# Owner features.
U = {
    1003: R2(1669, "Lock with ignition", 1003, 1004),
    1009: Radio(None, "Door locking", [(1009, "Off"), (1007, "With ignition"),
                                       (1008, "With ignition, unlock at off")]),
    1010: Radio(1680, "Unlock", [(1010, "Remote"), (1011, "Driver door first"),
                                 (1012, "All doors")]),
    1013: R2(1683, "Siren chirps", 1013, 1014),
    1015: Radio(None, "Arming confirmation", [(1015, "Lights"), (1016, "Lights and chirp"),
                                               (1017, "Chirp")]),
    1018: R2(1673, "Light sensor", 1018, 1019),
    1020: R2(1675, "Passive arming", 1020, 1021),
    1026: R2(1681, "Automatic relock", 1026, 1027),
    1030: R2(None, "Nuisance prevention", 1030, 1031),
    1032: R2(1674, "Comfort closing", 1032, 1033),
    1034: R2(1679, "&Alarm memory", 1034, 1035),
    1036: R2(None, "Dome light delay", 1036, 1037),
    1298: R2(1690, "Silent arming", 1298, 1299),
    4004: R2(4003, "Trunk release with remote", 4004, 4005),
    4007: R2(None, "Panic with ignition on", 4007, 4008),
}


def owner(ids):
    return [U[i] for i in ids]


FORMS[381] = ("User Programming", [
    [("Locks", owner([1009, 1010, 1026, 1003, 4004])),
     ("Arming", owner([1020, 1030, 1015, 1298]))],
    [("Comfort", owner([1013, 1032, 1036, 1034, 4007])),
     ("Owner settings", [
         Buttons([(1249, "&Valet Code..."), (1001, "&Siren Tones...")]),
         Buttons([(1129, "&Remotes..."), (1250, "Remote &Starter...")]),
         Label(1948, "Remotes are learned and erased from their own dialog."),
     ])],
])

FORMS[394] = ("User Programming", [
    [("Locks and arming", owner([1010, 1030])),
     ("Comfort", owner([1013, 1032, 1036, 1034]))],
    [("Owner settings", [Buttons([(1129, "&Remotes..."), (1250, "Remote &Starter...")])])],
])

FORMS[393] = ("User Programming", [
    [("Locks", owner([1009, 1010, 1003, 4004])),
     ("Arming", owner([1020, 1030, 1015]))],
    [("Comfort", owner([1013, 1032, 1036, 1034])),
     ("Owner settings", [
         Buttons([(1249, "&Valet Code..."), (1001, "&Siren Tones...")]),
         Buttons([(1129, "&Remotes...")]),
         Label(1948, "Remotes are learned and erased from their own dialog."),
     ])],
])

FORMS[383] = ("User Programming", [
    [("Locks", owner([1009, 1010, 1026, 1003])),
     ("Arming", owner([1020, 1030, 1015, 1018]))],
    [("Comfort", owner([1013, 1032, 1036, 1034])),
     ("Owner settings", [
         Buttons([(1249, "&Valet Code..."), (1001, "&Siren Tones...")]),
         Buttons([(1129, "&Remotes..."), (1006, "&Light Sensor...")]),
         Buttons([(1028, "&Proximity...")]),
     ])],
])


# --- writing ------------------------------------------------------------------------------

class Writer:
    def __init__(self):
        self.lines = []
        self.groups = []
        self.count = 0

    def name(self, prefix):
        self.count += 1
        return "%s%d" % (prefix, self.count)

    def out(self, depth, text):
        self.lines.append(" " * depth + text)

    def prop(self, depth, name, kind, value, stdset=True):
        extra = "" if stdset else ' stdset="0"'
        self.out(depth, '<property name="%s"%s><%s>%s</%s></property>' %
                 (name, extra, kind, value, kind))

    def widget(self, depth, cls, name, props=(), dyn=()):
        self.out(depth, '<widget class="%s" name="%s">' % (cls, name))
        for p in props:
            self.prop(depth + 1, *p)
        for key, value in dyn:
            self.prop(depth + 1, key, "number", value, stdset=False)

    def end(self, depth):
        self.out(depth, "</widget>")

    def item(self, depth, row=None, column=None, span=1, build=None):
        if row is None:
            self.out(depth, "<item>")
        else:
            cs = ' colspan="%d"' % span if span != 1 else ""
            self.out(depth, '<item row="%d" column="%d"%s>' % (row, column, cs))
        build(depth + 1)
        self.out(depth, "</item>")

    # One label: c<id> when named, else a label that follows the control it describes.
    def label(self, depth, id, text, follows, wrap=True, buddy=None):
        props = [("text", "string", escape(text))]
        if buddy is not None:
            props.append(("buddy", "cstring", buddy))
        if wrap:
            props += [("wordWrap", "bool", "true"),
                      ("minimumSize", "size", "<width>%d</width><height>0</height>" % LABEL_MIN),
                      ("maximumSize", "size",
                       "<width>%d</width><height>16777215</height>" % LABEL_MAX)]
        if id is not None:
            self.widget(depth, "QLabel", "c%d" % id, props)
        else:
            self.widget(depth, "QLabel", self.name("label"), props, [("labelFor", follows)])
        self.end(depth)

    def spacer(self, depth, horizontal=True):
        self.out(depth, '<spacer name="%s">' % self.name("spacer"))
        self.prop(depth + 1, "orientation", "enum",
                  "Qt::Horizontal" if horizontal else "Qt::Vertical")
        self.prop(depth + 1, "sizeHint", "size",
                  "<width>0</width><height>0</height>", stdset=False)
        self.out(depth, "</spacer>")

    # A spin: a small widget holding the up and down arrow buttons.
    def spin_widget(self, depth, name, layout, up, down):
        self.widget(depth, "QWidget", name,
                    [("maximumSize", "size", "<width>20</width><height>16777215</height>")])
        self.out(depth + 1, '<layout class="QVBoxLayout" name="%s">' % layout)
        self.prop(depth + 2, "spacing", "number", 0)
        for side in ("left", "top", "right", "bottom"):
            self.prop(depth + 2, "%sMargin" % side, "number", 0)
        for button, arrow in ((up, "Qt::UpArrow"), (down, "Qt::DownArrow")):
            def b(d, button=button, arrow=arrow):
                self.widget(d, "QToolButton", button,
                            [("arrowType", "enum", arrow),
                             ("maximumSize", "size", "<width>20</width><height>12</height>"),
                             ("autoRepeat", "bool", "true")])
                self.end(d)
            self.item(depth + 2, build=b)
        self.out(depth + 1, "</layout>")
        self.end(depth)

    # The spin of a numbered control: "c<id>" with "c<id>_up" and "c<id>_down".
    def spin(self, depth, id):
        self.spin_widget(depth, "c%d" % id, self.name("spinLayout"), "c%d_up" % id,
                         "c%d_down" % id)

    # A named spin: "<name>" with "<name>Up" and "<name>Down".
    def spin_named(self, depth, name):
        self.spin_widget(depth, name, name + "Layout", name + "Up", name + "Down")

    # The sunken panel that shows a value.
    def panel(self, depth, id, text):
        self.widget(depth, "QLabel", "c%d" % id,
                    [("text", "string", text),
                     ("frameShape", "enum", "QFrame::Panel"),
                     ("frameShadow", "enum", "QFrame::Sunken"),
                     ("minimumSize", "size", "<width>48</width><height>0</height>"),
                     ("alignment", "set", "Qt::AlignRight|Qt::AlignVCenter")])
        self.end(depth)

    def row(self, depth, r, grid_row):
        """Writes one row of a group box's grid; returns the rows used."""
        if isinstance(r, Radio):
            first = r.buttons[0][0]
            group = "g%d" % first
            self.groups.append(group)
            buddy = "c%d" % first if first is not None else None
            self.item(depth, grid_row, 0,
                      build=lambda d: self.label(d, r.label, r.text, first, buddy=buddy))

            def buttons(d):
                self.out(d, '<layout class="QHBoxLayout" name="%s">' % self.name("radioLayout"))
                for index, (id, caption) in enumerate(r.buttons):
                    name = "c%d" % id if id is not None else "r%d_%d" % (first, index)

                    def b(dd, name=name, caption=caption, index=index):
                        self.widget(dd, "QRadioButton", name,
                                    [("text", "string", escape(caption))],
                                    [("radioGroup", first), ("radioIndex", index)])
                        self.out(dd + 1, '<attribute name="buttonGroup"><string notr="true">%s'
                                         '</string></attribute>' % group)
                        self.end(dd)
                    self.item(d + 1, build=b)
                self.item(d + 1, build=lambda dd: self.spacer(dd))
                self.out(d, "</layout>")
            self.item(depth, grid_row, 1, span=3, build=buttons)
            return 1
        if isinstance(r, Check):
            if r.label is not None:
                self.item(depth, grid_row, 0,
                          build=lambda d: self.label(d, r.label, r.label_text, r.id,
                                                     buddy="c%d" % r.id))

            def c(d):
                self.widget(d, "QCheckBox", "c%d" % r.id, [("text", "string", escape(r.text))])
                self.end(d)
            self.item(depth, grid_row, 1, span=3, build=c)
            return 1
        if isinstance(r, Integer):
            self.item(depth, grid_row, 0,
                      build=lambda d: self.label(d, r.label, r.text, r.entry,
                                                 buddy="c%d" % r.entry))

            def e(d):
                self.out(d, '<layout class="QHBoxLayout" name="%s">' % self.name("entryLayout"))
                self.prop(d + 1, "spacing", "number", 0)

                def edit(dd):
                    self.widget(dd, "QLineEdit", "c%d" % r.entry,
                                [("maximumSize", "size", "<width>56</width><height>16777215</height>"),
                                 ("alignment", "set", "Qt::AlignRight|Qt::AlignVCenter")])
                    self.end(dd)
                self.item(d + 1, build=edit)
                self.item(d + 1, build=lambda dd: self.spin(dd, r.spin))
                self.item(d + 1, build=lambda dd: self.spacer(dd))
                self.out(d, "</layout>")
            self.item(depth, grid_row, 1, span=3, build=e)
            return 1
        if isinstance(r, Shown):
            self.item(depth, grid_row, 0, build=lambda d: self.label(d, r.label, r.text, r.value))

            self.item(depth, grid_row, 1, build=lambda d: self.panel(d, r.value, "0"))
            if r.button is not None:
                def bt(d):
                    self.widget(d, "QPushButton", "c%d" % r.button,
                                [("text", "string", escape(r.button_text))])
                    self.end(d)
                self.item(depth, grid_row, 2, build=bt)
            return 1
        if isinstance(r, Slider):
            self.item(depth, grid_row, 0,
                      build=lambda d: self.label(d, r.label, r.text, r.slider,
                                                 buddy="c%d" % r.slider))

            self.item(depth, grid_row, 1, build=lambda d: self.panel(d, r.value, "0.00"))
            if r.unit is not None:
                self.item(depth, grid_row, 2,
                          build=lambda d: self.label(d, r.unit[0], r.unit[1], 0, wrap=False))

            def s(d):
                self.out(d, '<layout class="QHBoxLayout" name="%s">' % self.name("sliderLayout"))
                self.item(d + 1,
                          build=lambda dd: self.label(dd, r.ends[0][0], r.ends[0][1], 0, False))

                def sl(dd):
                    self.widget(dd, "QSlider", "c%d" % r.slider,
                                [("orientation", "enum", "Qt::Horizontal"),
                                 ("minimum", "number", r.low), ("maximum", "number", r.high),
                                 ("tickPosition", "enum", "QSlider::TicksBelow"),
                                 ("tickInterval", "number", r.tick),
                                 ("minimumSize", "size", "<width>160</width><height>0</height>")])
                    self.end(dd)
                self.item(d + 1, build=sl)
                self.item(d + 1,
                          build=lambda dd: self.label(dd, r.ends[1][0], r.ends[1][1], 0, False))
                self.out(d, "</layout>")
            self.item(depth, grid_row + 1, 0, span=4, build=s)
            return 2
        if isinstance(r, Label):
            def l(d):
                self.widget(d, "QLabel", "c%d" % r.id,
                            [("text", "string", escape(r.text)), ("wordWrap", "bool", "true")])
                self.end(d)
            self.item(depth, grid_row, 0, span=4, build=l)
            return 1
        if isinstance(r, Buttons):
            def bs(d):
                self.out(d, '<layout class="QHBoxLayout" name="%s">' % self.name("buttonLayout"))
                for id, caption in r.buttons:
                    def b(dd, id=id, caption=caption):
                        self.widget(dd, "QPushButton", "c%d" % id,
                                    [("text", "string", escape(caption))])
                        self.end(dd)
                    self.item(d + 1, build=b)
                self.item(d + 1, build=lambda dd: self.spacer(dd))
                self.out(d, "</layout>")
            self.item(depth, grid_row, 0, span=4, build=bs)
            return 1
        raise TypeError(r)

    def margins(self, depth, left, top, right, bottom):
        for side, value in (("left", left), ("top", top), ("right", right), ("bottom", bottom)):
            self.prop(depth, "%sMargin" % side, "number", value)

    def group(self, depth, title, rows):
        self.widget(depth, "QGroupBox", self.name("group"), [("title", "string", escape(title))])
        self.out(depth + 1, '<layout class="QGridLayout" name="%s">' % self.name("grid"))
        self.margins(depth + 2, *GROUP_MARGINS)
        self.prop(depth + 2, "horizontalSpacing", "number", 8)
        self.prop(depth + 2, "verticalSpacing", "number", ROW_SPACING)
        grid_row = 0
        for r in rows:
            grid_row += self.row(depth + 2, r, grid_row)
        self.out(depth + 1, "</layout>")
        self.end(depth)

    def form(self, id, title, columns):
        self.out(0, '<?xml version="1.0" encoding="UTF-8"?>')
        self.out(0, "<!-- Written by screens/programming/forms/make_forms.py; edit the"
                    " description there. -->")
        self.out(0, '<ui version="4.0">')
        self.out(1, "<class>Form%d</class>" % id)
        self.widget(1, "QWidget", "Form%d" % id,
                    [("windowTitle", "string", escape(title))])
        self.out(2, '<layout class="QVBoxLayout" name="formLayout">')
        self.margins(3, *FORM_MARGINS)
        self.prop(3, "spacing", "number", 4)

        # The columns fit the main window at the usual font; with a large font they scroll,
        # and the button row below stays in view.
        def body(d):
            self.widget(d, "QScrollArea", "formScroller",
                        [("frameShape", "enum", "QFrame::NoFrame"),
                         ("focusPolicy", "enum", "Qt::NoFocus"),
                         ("widgetResizable", "bool", "true")])
            self.widget(d + 1, "QWidget", "formBody")
            self.out(d + 2, '<layout class="QHBoxLayout" name="columnsLayout">')
            self.margins(d + 3, 0, 0, 0, 0)
            self.prop(d + 3, "spacing", "number", 6)
            for column in columns:
                def col(dd, column=column):
                    self.out(dd, '<layout class="QVBoxLayout" name="%s">' % self.name("column"))
                    self.prop(dd + 1, "spacing", "number", 4)
                    for title_, rows in column:
                        self.item(dd + 1, build=lambda x, t=title_, r=rows: self.group(x, t, r))
                    self.item(dd + 1, build=lambda x: self.spacer(x, horizontal=False))
                    self.out(dd, "</layout>")
                self.item(d + 3, build=col)
            self.out(d + 2, "</layout>")
            self.end(d + 1)
            self.end(d)
        self.item(3, build=body)

        def buttons(d):
            self.out(d, '<layout class="QHBoxLayout" name="programButtons">')
            self.item(d + 1, build=lambda x: self.spacer(x))
            for bid, caption in PROGRAM_BUTTONS:
                def b(x, bid=bid, caption=caption):
                    self.widget(x, "QPushButton", "c%d" % bid,
                                [("text", "string", escape(caption))])
                    self.end(x)
                self.item(d + 1, build=b)
            self.out(d, "</layout>")
        self.item(3, build=buttons)
        self.out(2, "</layout>")
        self.end(1)
        return self.finish()

    def finish(self):
        if self.groups:
            self.out(1, "<buttongroups>")
            for g in self.groups:
                self.out(2, '<buttongroup name="%s"/>' % g)
            self.out(1, "</buttongroups>")
        self.out(1, "<resources/>")
        self.out(1, "<connections/>")
        self.out(0, "</ui>")
        return "\n".join(self.lines) + "\n"


def starter_dialog():
    """Dialog 397: the remote starter settings (its controls are named, not numbered)."""
    w = Writer()
    w.out(0, '<?xml version="1.0" encoding="UTF-8"?>')
    w.out(0, "<!-- Written by screens/programming/forms/make_forms.py; edit the"
             " description there. -->")
    w.out(0, '<ui version="4.0">')
    w.out(1, "<class>Dialog397</class>")
    w.widget(1, "QWidget", "Dialog397", [("windowTitle", "string", "Remote Starter Settings")])
    w.out(2, '<layout class="QGridLayout" name="dialogLayout">')

    def text_box(d, name, width=40):
        w.widget(d, "QLineEdit", name,
                 [("readOnly", "bool", "true"),
                  ("maximumSize", "size", "<width>%d</width><height>16777215</height>" % width),
                  ("alignment", "set", "Qt::AlignRight|Qt::AlignVCenter")])
        w.end(d)

    def plain(d, name, text):
        w.widget(d, "QLabel", name, [("text", "string", escape(text))])
        w.end(d)

    def value(d, name):
        w.widget(d, "QLabel", name,
                 [("frameShape", "enum", "QFrame::Panel"),
                  ("frameShadow", "enum", "QFrame::Sunken"),
                  ("minimumSize", "size", "<width>48</width><height>0</height>"),
                  ("alignment", "set", "Qt::AlignCenter")])
        w.end(d)

    def slider(d, name, high):
        w.widget(d, "QSlider", name,
                 [("orientation", "enum", "Qt::Horizontal"), ("minimum", "number", 0),
                  ("maximum", "number", high), ("tickPosition", "enum", "QSlider::TicksBelow"),
                  ("tickInterval", "number", 1),
                  ("minimumSize", "size", "<width>200</width><height>0</height>")])
        w.end(d)

    def radios(d, group, names_texts):
        w.groups.append(group)
        w.out(d, '<layout class="QHBoxLayout" name="%s">' % w.name("choiceLayout"))
        for name, text in names_texts:
            def b(x, name=name, text=text):
                w.widget(x, "QRadioButton", name, [("text", "string", escape(text))])
                w.out(x + 1, '<attribute name="buttonGroup"><string notr="true">%s</string>'
                             '</attribute>' % group)
                w.end(x)
            w.item(d + 1, build=b)
        w.item(d + 1, build=lambda x: w.spacer(x))
        w.out(d, "</layout>")

    def box(d, name, title, build):
        w.widget(d, "QGroupBox", name, [("title", "string", escape(title))])
        w.out(d + 1, '<layout class="QGridLayout" name="%sLayout">' % name)
        build(d + 2)
        w.out(d + 1, "</layout>")
        w.end(d)

    def temperature(d):
        w.item(d, 0, 0, span=2, build=lambda x: slider(x, "temperatureSlider", 17))
        w.item(d, 0, 2, build=lambda x: value(x, "temperatureText"))
        w.item(d, 1, 0, span=3, build=lambda x: radios(
            x, "unitsGroup", [("unitsCelsius", "ce&lsius"), ("unitsFahrenheit", "faren&height")]))
        w.item(d, 2, 0, span=3, build=lambda x: radios(
            x, "temperatureCheckGroup",
            [("temperatureEnabled", "Enabled"), ("temperatureDisabled", "Disabled")]))

    def voltage(d):
        def row(x):
            w.out(x, '<layout class="QHBoxLayout" name="voltageRow">')
            w.item(x + 1, build=lambda y: plain(y, "voltageLow", "low"))
            w.item(x + 1, build=lambda y: slider(y, "voltageSlider", 40))
            w.item(x + 1, build=lambda y: plain(y, "voltageHigh", "high"))
            w.out(x, "</layout>")
        w.item(d, 0, 0, span=2, build=row)
        w.item(d, 0, 2, build=lambda x: value(x, "voltageText"))
        w.item(d, 1, 0, span=3, build=lambda x: radios(
            x, "voltageCheckGroup",
            [("voltageEnabled", "Enabled"), ("voltageDisabled", "Disabled")]))

    def interval(d):
        def row(x):
            w.out(x, '<layout class="QHBoxLayout" name="intervalRow">')
            w.item(x + 1, build=lambda y: text_box(y, "intervalHours"))
            w.item(x + 1, build=lambda y: plain(y, "intervalColon", ":"))
            w.item(x + 1, build=lambda y: text_box(y, "intervalMinutes"))
            w.item(x + 1, build=lambda y: w.spin_named(y, "intervalSpin"))
            w.item(x + 1, build=lambda y: w.spacer(y))
            w.out(x, "</layout>")
        w.item(d, 0, 0, build=row)

    def shutdown(d):
        def row(x):
            w.out(x, '<layout class="QHBoxLayout" name="shutdownRow">')
            w.item(x + 1, build=lambda y: text_box(y, "shutdownMinutes"))
            w.item(x + 1, build=lambda y: w.spin_named(y, "shutdownSpin"))
            w.item(x + 1, build=lambda y: w.spacer(y))
            w.out(x, "</layout>")
        w.item(d, 0, 0, build=row)

    def battery(d):
        def row(x):
            w.out(x, '<layout class="QHBoxLayout" name="batteryRow">')

            def cal(y):
                w.widget(y, "QPushButton", "calibrateButton",
                         [("text", "string", "C&amp;alibrate"), ("autoDefault", "bool", "false")])
                w.end(y)
            w.item(x + 1, build=cal)

            def entry(y):
                w.widget(y, "QLineEdit", "batteryEntry",
                         [("maximumSize", "size", "<width>60</width><height>16777215</height>"),
                          ("toolTip", "string", "Battery voltage measured at the vehicle")])
                w.end(y)
            w.item(x + 1, build=entry)
            w.item(x + 1, build=lambda y: w.spacer(y))
            w.out(x, "</layout>")
        w.item(d, 0, 0, build=row)

    w.item(3, 0, 0, build=lambda d: box(d, "temperatureBox", "&Temperature Threshold", temperature))
    w.item(3, 0, 1, build=lambda d: box(d, "voltageBox", "&Voltage Threshold (volts)", voltage))
    w.item(3, 1, 0, build=lambda d: box(d, "intervalBox", "&AutoStart Interval", interval))
    w.item(3, 1, 1, build=lambda d: box(d, "shutdownBox", "A&utoShutDown (minutes)", shutdown))
    w.item(3, 2, 0, build=lambda d: box(d, "batteryBox", "Battery Voltage", battery))

    def ok_cancel(d):
        w.out(d, '<layout class="QHBoxLayout" name="okCancel">')
        w.item(d + 1, build=lambda x: w.spacer(x))
        for bid, caption in ((1, "OK"), (2, "Cancel")):
            def b(x, bid=bid, caption=caption):
                w.widget(x, "QPushButton", "c%d" % bid,
                         [("text", "string", caption), ("autoDefault", "bool", "false")])
                w.end(x)
            w.item(d + 1, build=b)
        w.out(d, "</layout>")
    w.item(3, 2, 1, build=ok_cancel)
    w.out(2, "</layout>")
    w.end(1)
    return w.finish()



def outputs():
    files = {}
    for id, (title, columns) in sorted(FORMS.items()):
        files[os.path.join(ROOT, "resources", "forms", "%d.ui" % id)] = Writer().form(
            id, title, columns)
    files[os.path.join(ROOT, "resources", "dialogs", "397.ui")] = starter_dialog()
    return files


def write_files(files, check):
    """Writes each file whose text differs (or, with check, only names it); returns the exit
    status: 1 when checking found a difference."""
    differ = False
    for path, text in files.items():
        old = open(path).read() if os.path.exists(path) else None
        if old == text:
            continue
        differ = True
        if check:
            print("differs: " + os.path.relpath(path, ROOT))
        else:
            with open(path, "w") as f:
                f.write(text)
            print("wrote " + os.path.relpath(path, ROOT))
    return 1 if (check and differ) else 0


def main():
    return write_files(outputs(), "--check" in sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
