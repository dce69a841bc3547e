// The probe of a layer: linked with the whole layer and the layers beneath it, it builds
// only while no code of the layer calls a layer above.
int main() {
    return 0;
}
