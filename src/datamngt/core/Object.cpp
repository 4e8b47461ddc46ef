/*
 * Gives d_Object empty description hooks and a print that restores the stream's fill and number
 * base after the identity, before printing the members the class describes.
 */
#include "datamngt/core/Object.h"

#include "platform/trace/Ostream.h"

void d_Object::fillClassDescription(d_ClassDescription&, const void*) const {}

d_ClassDescription d_Object::getClassDescription(const void*) const { return d_ClassDescription(); }

void d_Object::print(Ostream& stream, const void* object) const {
  stream << "object identity : 0x" << hex << setfill('0') << setw(8) << static_cast<unsigned long>(objectId_m)
         << setfill(' ') << dec << endl;
  d_ClassDescription cd;
  fillClassDescription(cd, object);
  cd.printClass(object, stream);
}
