#pragma once
// The member of a form that keeps a widget which a row of a table of widgets makes: a member of
// one of several widget types, or none.
#include <QWidget>

#include <type_traits>
#include <variant>

namespace ui {

// a member of Owner that keeps a widget of one of the types Widgets; std::monostate: none
template<class Owner, class... Widgets> using WidgetMember = std::variant<std::monostate, Widgets * Owner::*...>;

// Keeps w, of the type of the member `member` names, in that member of owner; nothing for none
// or a null member.
template<class Owner, class... Widgets>
void keepWidget(Owner& owner, const WidgetMember<Owner, Widgets...>& member, QWidget* w)
{
    std::visit(
        [&](auto m) {
            if constexpr (!std::is_same_v<decltype(m), std::monostate>)
                if (m)
                    owner.*m = static_cast<std::remove_reference_t<decltype(owner.*m)>>(w);
        },
        member);
}

} // namespace ui
