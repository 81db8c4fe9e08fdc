// The names of variables and items that the engine itself looks for.
#pragma once

inline constexpr char kTargetPathVariable[] = "TARGET_PATH";
inline constexpr char kSelectProductVariable[] = "SelectProduct";
inline constexpr char kExtraContentVariable[] = "SelectExtraProduct";
inline constexpr char kFinishPanelVariable[] = "FinishPanel";
inline constexpr char kResumeVariable[] = "_Resume";
inline constexpr char kIdentVariable[] = "ZORRegIdent";
inline constexpr char kJreVariable[] = "Java@jre";
inline constexpr char kJdkVariable[] = "Java@jdk";
inline constexpr char kSoftwareMgtResumeVariable[] = "SoftwareMgt_Resume";
inline constexpr char kSoftwareMgtOperationVariable[] = "Radio_ZORSoftwareMgtCheck";

// The select-all and select-none entries of a check-box group.
inline constexpr char kAllItem[] = "_All";
inline constexpr char kNoneItem[] = "_None";

// The switch that leaves out every action but those on files, so that an uninstallation gets past
// a program of the product that fails or hangs.
inline constexpr char kOnlyFileActionsSwitch[] = "ZORAdmInstOnlyFileActions";
