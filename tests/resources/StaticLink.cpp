// A static library that uses the program icon, standing between the
// resources and the test executable as the editor library stands between
// them and the program.
#include "resources/AppIcon.h"

QIcon ResourcesTestStaticIcon()
{
    return KestroveIcon();
}
