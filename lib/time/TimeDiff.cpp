// Difference of two TF times in minutes.
#include "lib/time/time.h"

// Minutes from 'from' to 'to': positive when 'to' is later (unsigned TF order).
int TimeDiff(dword from, dword to) {
  dword later = to >= from ? to : from;
  dword earlier = to >= from ? from : to;
  int days = (int)TFDate(later) - (int)TFDate(earlier);
  int hours = (int)TFHour(later) - (int)TFHour(earlier);
  int mins = (int)TFMinute(later) - (int)TFMinute(earlier);
  if (mins < 0) {
    mins += 60;
    hours--;
  }
  int diff = days * 1440 + hours * 60 + mins;
  return to >= from ? diff : -diff;
}
