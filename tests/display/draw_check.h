// Comparing what a view drew on the recording surface with a table of
// expected calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/surface.h"

inline const char* kind_name(draw_kind k)
{
    switch (k) {
    case draw_kind::line:
        return "line";
    case draw_kind::polyline:
        return "polyline";
    case draw_kind::rectangle:
        return "rectangle";
    case draw_kind::ellipse:
        return "ellipse";
    case draw_kind::arc:
        return "arc";
    case draw_kind::point:
        return "point";
    case draw_kind::text:
        return "text";
    case draw_kind::save:
        return "save";
    case draw_kind::restore:
        return "restore";
    }
    return "?";
}

// Every call in order: kind, coordinates, pen, brush and text.
inline void expect_calls(const std::vector<drawn>& got, const std::vector<drawn>& want)
{
    EXPECT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size() && k < want.size(); ++k) {
        SCOPED_TRACE("call " + std::to_string(k) + " " + kind_name(want[k].kind));
        EXPECT_EQ(kind_name(got[k].kind), std::string(kind_name(want[k].kind)));
        EXPECT_EQ(got[k].xy, want[k].xy);
        EXPECT_EQ(got[k].pen, want[k].pen);
        EXPECT_EQ(got[k].brush, want[k].brush);
        EXPECT_EQ(got[k].text, want[k].text);
    }
}

// As pen of calls_of: calls of every pen.
constexpr int any_pen = -2;

// The calls of one kind, in one pen unless pen is any_pen, in order.
inline std::vector<drawn> calls_of(const std::vector<drawn>& calls, draw_kind kind, int pen = any_pen)
{
    std::vector<drawn> out;
    for (const drawn& d : calls)
        if (d.kind == kind && (pen == any_pen || d.pen == pen))
            out.push_back(d);
    return out;
}

// The texts drawn, in order.
inline std::vector<std::string> texts_of(const std::vector<drawn>& calls)
{
    std::vector<std::string> out;
    for (const drawn& d : calls_of(calls, draw_kind::text))
        out.push_back(d.text);
    return out;
}

inline drawn line_call(int x1, int y1, int x2, int y2, int pen)
{
    return {draw_kind::line, {x1, y1, x2, y2}, pen, -1, {}};
}
inline drawn rect_call(int l, int t, int r, int b, int pen, int brush)
{
    return {draw_kind::rectangle, {l, t, r, b}, pen, brush, {}};
}
inline drawn ellipse_call(int l, int t, int r, int b, int pen, int brush)
{
    return {draw_kind::ellipse, {l, t, r, b}, pen, brush, {}};
}
inline drawn arc_call(int l, int t, int r, int b, int pen) { return {draw_kind::arc, {l, t, r, b}, pen, -1, {}}; }
inline drawn text_call(int x, int y, const std::string& t) { return {draw_kind::text, {x, y}, -1, -1, t}; }
inline drawn save_call(int slot, int l, int t, int w, int h)
{
    return {draw_kind::save, {slot, l, t, w, h}, -1, -1, {}};
}
inline drawn restore_call(int slot) { return {draw_kind::restore, {slot}, -1, -1, {}}; }
